#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "keytrig/model/ClockSettings.h"
#include "keytrig/model/Result.h"

namespace keytrig::cli {

// --clock, --tempo, --launch, --send-clock and --clock-smoothing as given on the command
// line.
struct ClockOptionText {
    std::string clock = "free";
    std::optional<std::string> tempo;
    std::optional<std::string> launch;
    bool sendClock = false;
    std::optional<std::string> smoothing;
};

// The clock they choose.
struct ClockChoice {
    model::ClockMode mode = model::ClockMode::Free;
    int32_t tempoTenths = model::kDefaultTempoTenths;
    int32_t launchPulses = model::kDefaultLaunchPulses;
    bool sendClock = false;
    int32_t smoothingMs = 0;
};

// Refuses a tempo out of range or not in steps of 0.1, a smoothing that is not 0 to 5 ms,
// and --tempo, --launch, --send-clock or --clock-smoothing where they do not apply.
model::Result<ClockChoice> ChooseClock(const ClockOptionText& text);

// Writes the choice into the settings a model's engine acts on.
void ApplyClockChoice(const ClockChoice& choice, model::ClockSettings& settings);

}  // namespace keytrig::cli
