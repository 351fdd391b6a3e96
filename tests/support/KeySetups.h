#pragma once

#include <vector>

#include "keytrig/midi/virtual/VirtualPorts.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::test {

// Set-ups the tests and benchmarks share; header-only, so the benchmarks need no test
// library.

// Every step of `key` on at 300 BPM (50 ms steps); with `effectSend` the effect
// parameters are sent too, so a step of a part other than Audio In writes 59 messages.
inline void PlayEveryStepAt300Bpm(model::KeySetting& key, bool effectSend = true) {
    key.bpm = 300;
    key.msPerStep = model::MsPerStepFromBpm(300);
    for (int s = 0; s < model::kStepCount; ++s) {
        key.steps[model::ParamIndex(model::StepParam::StepOn)][s] = 1;
        key.steps[model::ParamIndex(model::StepParam::EffectSend)][s] = effectSend ? 1 : 0;
    }
}

// One virtual input (device 0) and one virtual output (device 1).
inline std::vector<midi::VirtualPorts::Device> VirtualInAndOut() {
    return {{"Virtual In", true}, {"Virtual Out", false}};
}

}  // namespace keytrig::test
