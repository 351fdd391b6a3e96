/*
 * Works out step lengths, resets and stops keys, fills in the default settings, and keeps playing
 * keys in place when their step length changes. A key's position is held twice, as currentStep
 * with loopCount and as tickCount, and the functions here keep the two in agreement. For a tempo
 * change, take StepLengthsOf first, then set the new msPerStep values, then call
 * KeepCurrentStepsAtNewLengths.
 */
#include "keytrig/model/KeySettings.h"

#include "keytrig/model/Model.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace keytrig::model {

// The length of a quarter of a beat, rounded down: 130 BPM gives 60000 / 520 = 115 ms. A tempo of
// 0 or below, or one above 15000 whose quotient is 0, gives 250, so the result is always positive.
int32_t MsPerStepFromBpm(int32_t bpm) {
    if (bpm <= 0) {
        return 250;
    }
    const int64_t quotient = 60000 / (4 * static_cast<int64_t>(bpm));
    return quotient > 0 ? static_cast<int32_t>(quotient) : 250;
}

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

// Unlike StopKey, leaves heldAudioInNotes as it is.
void StopPattern(KeySetting& key, int32_t step) {
    key.active = 0;
    key.tickCount = 0;
    key.loopCount = 0;
    key.currentStep = step;
}

// Rescales the wait for the next step and rebuilds tickCount from it; key.msPerStep must already
// hold the new length. With step 3 next in the first loop from step 0, going from 150 to 100 ms at
// tickCount 400, the 50 ms left become 34 and tickCount becomes 300 - 34 = 266.
void KeepCurrentStepAtNewLength(KeySetting& key, int32_t oldMsPerStep, int32_t startStep,
                                int32_t endStep) {
    const int64_t newMs = key.msPerStep;
    const int64_t oldMs = oldMsPerStep;
    const int64_t steps = static_cast<int64_t>(endStep) - startStep + 1;
    const int64_t into = static_cast<int64_t>(key.currentStep) - startStep;
    if (key.active != 1 || newMs == oldMs || newMs <= 0 || oldMs <= 0 || steps <= 0 || into < 0 ||
        into >= steps || key.loopCount < 0) {
        return;
    }
    // Steps since the pattern began, up to the current one; the tick plays it once
    // tickCount reaches index * msPerStep.
    const int64_t index = steps * key.loopCount + into;
    int64_t left = index * oldMs - key.tickCount;
    if (left > oldMs || (index == 0 && key.tickCount > 0)) {
        return;  // not waiting for this step: at the loop limit, or a Play Once that ended
    }
    left = std::max(left, int64_t{0});  // a boundary already passed: play the step next pass
    // Rounded up, so a wait that is not yet over never shrinks to 0.
    const int64_t newLeft = (left * newMs + oldMs - 1) / oldMs;
    const int64_t tickCount = std::max(int64_t{0}, index * newMs - newLeft);
    // A count too large for the field leaves the key's counters untouched.
    if (tickCount > std::numeric_limits<int32_t>::max()) {
        return;
    }
    key.tickCount = static_cast<int32_t>(tickCount);
}

// currentStep is the step still to come, so the last due one lies before it: in a loop over 0 to
// 15, step 5 gives 4 and step 0 gives 15. Returns -1 when no step can be named.
int32_t LastDueStep(const KeySetting& key, int32_t startStep, int32_t endStep, int32_t mode) {
    const int32_t step = key.currentStep;
    if (key.active != 1 || key.tickCount <= 0 || startStep > endStep || step < startStep ||
        step > endStep) {
        return -1;
    }
    if (step != startStep) {
        return step - 1;
    }
    // Back at the start: a loop has played its end step; a Play Once pattern has ended.
    return mode == ModeValue(PatternMode::PlayOnceWhileHeld) ? -1 : endStep;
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
                // Rows after the first start 8 apart: row 1 at 0, row 2 at 8.
                lsb = 8 * (row - 1) + p;
            }
            partTable[row].nrpnLsb[p] = lsb;
        }
        partTable[row].triggerNote = kDefaultTriggerNotes[row];
    }
}

void SetKeyDefaults(KeySetting& key, int keyNumber) {
    StopPattern(key, 0);
    // Only a placeholder: SetDefaultSettings works out the real length from bpm, 150 ms at 100
    // BPM.
    key.msPerStep = 0;
    key.part = keyNumber % kPartCount;
    key.bpm = 100;
    for (int p = 0; p < kStepParamCount; ++p) {
        for (int s = 0; s < kStepCount; ++s) {
            key.steps[p][s] = kStepParams[p].defaultValue;
        }
    }
    // Must follow the loop, which would put the default value back.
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
    // The end step is included, so the pattern has 64 steps.
    patternSettings.endStep = 63;
    patternSettings.patternMode = ModeValue(PatternMode::LoopWhileHeld);
    for (int k = 0; k < kKeyCount; ++k) {
        SetKeyDefaults(model.keySettings[k], k);
    }
    for (auto& key : model.keySettings) {
        key.msPerStep = MsPerStepFromBpm(key.bpm);
    }
}

// A key outside the range starts again at startStep with its counters at 0, and an active one
// stays active. Keys inside the range keep their counters.
void BringCurrentStepsIntoRange(Model& model) {
    const int32_t startStep = model.patternSettings.startStep;
    const int32_t endStep = model.patternSettings.endStep;
    for (KeySetting& key : model.keySettings) {
        const int32_t step = key.currentStep;
        if (step < startStep || step > endStep) {
            ResetKeyCounters(key, startStep);
        }
    }
}

StepLengths StepLengthsOf(const Model& model) {
    StepLengths lengths;
    for (int k = 0; k < kKeyCount; ++k) {
        lengths.msPerStep[k] = model.keySettings[k].msPerStep;
    }
    return lengths;
}

void KeepCurrentStepsAtNewLengths(Model& model, const StepLengths& before) {
    const int32_t startStep = model.patternSettings.startStep;
    const int32_t endStep = model.patternSettings.endStep;
    for (int k = 0; k < kKeyCount; ++k) {
        KeepCurrentStepAtNewLength(model.keySettings[k], before.msPerStep[k], startStep, endStep);
    }
}

}  // namespace keytrig::model
