#pragma once

#include <cstdint>

#include "keytrig/model/SharedWord.h"

namespace keytrig::model {

// Where the keys take their time from. Free: each key at its own tempo, started at once.
enum class ClockMode : int32_t {
    Free = 0,
    Internal = 1,  // the program's own master tempo
    Follow = 2,    // the clock arriving on the Midi In device
};

inline constexpr int32_t ClockModeValue(ClockMode mode) {
    return static_cast<int32_t>(mode);
}
inline constexpr bool IsClockMode(int32_t mode) {
    return mode >= ClockModeValue(ClockMode::Free) && mode <= ClockModeValue(ClockMode::Follow);
}

inline constexpr int32_t kPulsesPerQuarter = 24;
inline constexpr int32_t kPulsesPerSixteenth = 6;
inline constexpr int32_t kPulsesPerBar = 4 * kPulsesPerQuarter;
// Pulses a key's step lasts are kStepPulsesPerBpm / bpm.
inline constexpr int32_t kStepPulsesPerBpm = 720;
// A key whose stored bpm is 0 or below plays at this tempo under a clock.
inline constexpr int32_t kClockFallbackBpm = 120;

// The master tempo in tenths of a BPM.
inline constexpr int32_t kMinTempoTenths = 200;
inline constexpr int32_t kMaxTempoTenths = 3000;
inline constexpr int32_t kDefaultTempoTenths = 1200;
inline constexpr bool IsTempoTenths(int32_t tenths) {
    return tenths >= kMinTempoTenths && tenths <= kMaxTempoTenths;
}

// The launch grids, in pulses: the next pulse, sixteenth, beat or (4/4) bar.
inline constexpr int32_t kLaunchGrids[] = {1, kPulsesPerSixteenth, kPulsesPerQuarter,
                                           kPulsesPerBar};
inline constexpr int32_t kDefaultLaunchPulses = kPulsesPerSixteenth;
inline constexpr bool IsLaunchGrid(int32_t pulses) {
    for (int32_t grid : kLaunchGrids) {
        if (grid == pulses) {
            return true;
        }
    }
    return false;
}

// Clock Smoothing, in whole milliseconds: 0 plays each step (and passes each pulse on) at
// its pulse's arrival; L plays them at the estimated ideal time + L, or at the arrival if
// that is later, so that a source's jitter below L comes out even.
inline constexpr int32_t kMaxClockSmoothingMs = 5;
inline constexpr bool IsClockSmoothing(int32_t ms) {
    return ms >= 0 && ms <= kMaxClockSmoothingMs;
}

// The clock as the program settings hold it (never in a preset file). The user-interface
// thread writes it between passes; the tick reads it each pass. startRequests and
// stopRequests count "Start Clock" and "Stop Clock": the tick acts on each new count.
struct ClockSettings {
    SharedWord mode{ClockModeValue(ClockMode::Free)};
    SharedWord tempoTenths{kDefaultTempoTenths};
    SharedWord launchPulses{kDefaultLaunchPulses};
    SharedWord sendClock{0};
    SharedWord smoothingMs{0};
    SharedWord startRequests{0};
    SharedWord stopRequests{0};
};

}  // namespace keytrig::model
