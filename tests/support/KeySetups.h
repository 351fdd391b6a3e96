#pragma once

#include <vector>

#include "KeySettings.h"
#include "VirtualMidiBackend.h"

// Set-ups the tests and benchmarks share; header-only, so the benchmarks need no test
// library.

// Every step of `key` on at 300 BPM (50 ms steps); with `effectSend` the effect
// parameters are sent too, so a step of a part other than Audio In writes 59 messages.
inline void PlayEveryStepAt300Bpm(KeySetting& key, bool effectSend = true) {
    key.bpm = 300;
    key.msPerStep = MsPerStepFromBpm(300);
    for (int s = 0; s < kStepCount; ++s) {
        key.steps[StepOn][s] = 1;
        key.steps[EffectSend][s] = effectSend ? 1 : 0;
    }
}

// One virtual input (device 0) and one virtual output (device 1).
inline std::vector<VirtualMidiBackend::Device> VirtualInAndOut() {
    return {{"Virtual In", true}, {"Virtual Out", false}};
}
