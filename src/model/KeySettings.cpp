/*
 * Puts a model into its default state and holds the helpers that derive a step length and reset a
 * key's play counters. SetDefaultSettings fills the shared settings, then each key by way of
 * StopKey, and derives the step lengths last. Nothing here takes a lock.
 */
#include "keytrig/model/KeySettings.h"

#include "keytrig/model/Model.h"

#include <cstdint>

namespace keytrig::model {

// Four steps to a beat, cut to whole milliseconds: 130 bpm gives 60000 / 520 = 115.
int32_t MsPerStepFromBpm(int32_t bpm) {
    if (bpm <= 0) {
        return 250;
    }
    // 64 bits keep 4 * bpm from overflowing; above 15000 bpm the quotient is 0 and the fallback
    // applies.
    const int64_t quotient = 60000 / (4 * static_cast<int64_t>(bpm));
    return quotient > 0 ? static_cast<int32_t>(quotient) : 250;
}

// Unlike StopKey, leaves active and heldAudioInNotes alone, so an active key stays active.
void ResetKeyCounters(KeySetting& key, int32_t startStep) {
    key.tickCount = 0;
    key.loopCount = 0;
    key.currentStep = startStep;
}

void StopKey(KeySetting& key, int32_t step) {
    key.active = 0;
    key.heldAudioInNotes = 0;
    key.tickCount = 0;
    key.loopCount = 0;
    key.currentStep = step;
}

namespace {

void SetPartTableDefaults(PartTableRow (&partTable)[kPartCount]) {
    for (int row = 0; row < kPartCount; ++row) {
        for (int p = 0; p < kSoundParamCount; ++p) {
            int32_t lsb;
            if (p >= ParamIndex(StepParam::DelayDepth)) {
                lsb = 96 + (p - ParamIndex(StepParam::DelayDepth));  // shared by every part
            } else if (row == 0) {
                lsb = 80 + p;  // Audio In
            } else {
                // Eight numbers per part: row 2 with p 3 gives 8 + 3 = 11.
                lsb = 8 * (row - 1) + p;
            }
            partTable[row].nrpnLsb[p] = lsb;
        }
        partTable[row].triggerNote = kDefaultTriggerNotes[row];
    }
}

void SetKeyDefaults(KeySetting& key, int keyNumber) {
    StopKey(key, 0);
    key.msPerStep = 0;
    key.part = keyNumber % kPartCount;
    key.bpm = 100;
    for (int p = 0; p < kStepParamCount; ++p) {
        for (int s = 0; s < kStepCount; ++s) {
            key.steps[p][s] = kStepParams[p].defaultValue;
        }
    }
    key.steps[ParamIndex(StepParam::StepOn)][0] = 1;
}

}  // namespace

void SetDefaultSettings(Model& model) {
    PatternSettings& patternSettings = model.patternSettings;
    for (auto& flag : patternSettings.sendFlags) {
        flag = 1;
    }
    SetPartTableDefaults(model.partTable);
    patternSettings.startStep = 0;
    patternSettings.endStep = 63;
    patternSettings.patternMode = ModeValue(PatternMode::LoopWhileHeld);
    for (int k = 0; k < kKeyCount; ++k) {
        SetKeyDefaults(model.keySettings[k], k);
    }
    // Must follow the key defaults, which leave msPerStep at 0; 100 bpm makes it 150.
    for (auto& key : model.keySettings) {
        key.msPerStep = MsPerStepFromBpm(key.bpm);
    }
}

}  // namespace keytrig::model
