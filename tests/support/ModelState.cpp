#include "ModelState.h"

#include "KeySettings.h"

ModelSnapshot TakeSnapshot() {
    ModelSnapshot snapshot{std::make_unique<PresetImage>(), {}};
    CapturePreset(*snapshot.stored);
    for (int k = 0; k < kKeyCount; ++k) {
        const KeySetting& key = keySettings[k];
        snapshot.play[k] = {key.active, key.tickCount, key.loopCount, key.heldAudioInNotes,
                            key.currentStep};
    }
    return snapshot;
}

// Written field by field, not through the decoder, which is what the tests check.
void FillModelAtRandom(std::mt19937& random) {
    const auto any = [&random] { return static_cast<int32_t>(random()); };
    patternSettings.patternMode = any();
    patternSettings.startStep = any();
    patternSettings.endStep = any();
    for (auto& flag : patternSettings.sendFlags) {
        flag = any();
    }
    for (auto& row : partTable) {
        row.triggerNote = any();
    }
    for (KeySetting& key : keySettings) {
        key.part = any();
        key.bpm = any();
        key.msPerStep = any();
        for (auto& values : key.steps) {
            for (auto& value : values) {
                value = any();
            }
        }
        key.active = static_cast<int32_t>(random() % 2);
        key.tickCount = static_cast<int32_t>(random() % 1000);
        key.loopCount = static_cast<int32_t>(random() % 10);
        key.currentStep = static_cast<int32_t>(random() % kStepCount);
    }
}
