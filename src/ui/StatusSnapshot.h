#pragma once

#include <cstdint>
#include <string>

#include "keytrig/model/StepParam.h"

namespace keytrig::engine {
class Engine;
}

namespace keytrig::ui {

// What one paint of the status view shows, each value read from the live model once.
struct StatusSnapshot {
    struct Key {
        int32_t active;
        int32_t part;
        int32_t bpm;
    };

    std::string inDeviceText;  // the chosen device's menu text, or the "none" wording
    std::string outDeviceText;
    int32_t midiInChannel;
    int32_t midiOutChannel;
    int32_t patternMode;
    int32_t startStep;  // 0-based
    int32_t endStep;
    Key keys[model::kKeyCount];
};

// Reads the engine's model without the engine lock, each field as one whole word.
StatusSnapshot TakeStatusSnapshot(const engine::Engine& engine);

}  // namespace keytrig::ui
