#pragma once

#include "MidiBytes.h"
#include "keytrig/model/StepParam.h"

namespace keytrig::test {

// The NRPN LSB of a sound parameter in a part, by the numbering rule rather than from the
// model's part table: the delay and accent parameters share 96.., Audio In's own ones are
// 80.., and those of Part n are 8 * (n - 1)...
inline int NrpnLsbByRule(int part, int param) {
    const int delayDepth = model::ParamIndex(model::StepParam::DelayDepth);
    return param >= delayDepth ? 96 + param - delayDepth
           : part == 0         ? 80 + param
                               : 8 * (part - 1) + param;
}

// What one played step of a part sends with the default step values and every send
// flag on (EffectSend 0, so no effect writes), built from the NRPN numbering rule
// rather than from the model's tables.
inline MidiList PlayedDefaultStep(int part, int channel = 1) {
    static constexpr int kTriggers[model::kPartCount] = {45, 36, 38, 40, 41, 43,
                                                         60, 61, 42, 46, 47};
    MidiList sent = Preamble(channel);
    for (int p = 0; p < model::kSoundParamCount; ++p) {
        if ((p == model::ParamIndex(model::StepParam::Pitch) && part == 0) ||
            p == model::ParamIndex(model::StepParam::EffectType) ||
            p == model::ParamIndex(model::StepParam::EffectParam1) ||
            p == model::ParamIndex(model::StepParam::EffectParam2)) {
            continue;
        }
        sent = sent + Nrpn(NrpnLsbByRule(part, p), model::kStepParams[p].defaultValue, channel);
    }
    return sent + (part == 0 ? NoteOn(45, channel) : Trigger(kTriggers[part], channel));
}

}  // namespace keytrig::test
