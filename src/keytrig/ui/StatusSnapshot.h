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
    // The clock (mode 0, Free, shows nothing of it): its state (engine::ClockState), the
    // tempo in thousandths of a BPM (0: none followed yet) and its last pulse (-1: none).
    int32_t clockMode = 0;
    int32_t clockState = 0;
    int32_t clockTempoMilli = 0;
    int32_t clockPulse = -1;
    // Whether a device is chosen on each side (the view's first hint asks for both).
    bool inDeviceChosen = false;
    bool outDeviceChosen = false;
};

// Reads the engine's model without the engine lock, each field as one whole word.
StatusSnapshot TakeStatusSnapshot(const engine::Engine& engine);

}  // namespace keytrig::ui
