#pragma once

#include "MidiBytes.h"
#include "keytrig/model/StepParam.h"

namespace keytrig::test {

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
        const int lsb = p >= model::ParamIndex(model::StepParam::DelayDepth)
                            ? 96 + p - model::ParamIndex(model::StepParam::DelayDepth)
                        : part == 0 ? 80 + p
                                    : 8 * (part - 1) + p;
        sent = sent + Nrpn(lsb, model::kStepParams[p].defaultValue, channel);
    }
    return sent + (part == 0 ? NoteOn(45, channel) : Trigger(kTriggers[part], channel));
}

}  // namespace keytrig::test
