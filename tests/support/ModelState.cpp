#include "ModelState.h"

#include <vector>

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

void FillModelAtRandom(std::mt19937& random) {
    std::vector<std::uint8_t> bytes(kPresetBytes);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    auto image = std::make_unique<PresetImage>();
    DecodePreset(bytes, *image);
    ApplyPreset(*image);
    for (KeySetting& key : keySettings) {
        key.active = static_cast<int32_t>(random() % 2);
        key.tickCount = static_cast<int32_t>(random() % 1000);
        key.loopCount = static_cast<int32_t>(random() % 10);
        key.currentStep = static_cast<int32_t>(random() % kStepCount);
    }
}
