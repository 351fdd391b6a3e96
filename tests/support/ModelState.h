#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "keytrig/model/Model.h"
#include "keytrig/model/PresetImage.h"
#include "keytrig/model/StepParam.h"

namespace keytrig::test {

// Every stored field and every key's play state, to show that something left the model
// exactly as it was.
struct ModelSnapshot {
    std::unique_ptr<model::PresetImage> stored;
    // active, tickCount, loopCount, heldAudioInNotes, currentStep per key
    std::array<std::array<int32_t, 5>, model::kKeyCount> play;

    model::PresetKey& Key(int key) { return stored->keys[key]; }

    friend bool operator==(const ModelSnapshot& a, const ModelSnapshot& b) {
        return *a.stored == *b.stored && a.play == b.play;
    }
};
ModelSnapshot TakeSnapshot(const model::Model& model);

// "" when equal, otherwise the first field that differs, named, with both values.
std::string FirstDifference(const ModelSnapshot& actual, const ModelSnapshot& expected);

// Any 32-bit value in every stored field, and some play state.
void FillModelAtRandom(model::Model& model, std::mt19937& random);

}  // namespace keytrig::test
