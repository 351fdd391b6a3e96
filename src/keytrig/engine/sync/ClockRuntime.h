#pragma once

#include <atomic>
#include <cstdint>

#include "keytrig/engine/sync/MasterClock.h"
#include "keytrig/model/SharedWord.h"
#include "keytrig/model/StepParam.h"

namespace keytrig::engine {

// A key's place on the master clock: its next step at pulse + num / den (den the key's
// tempo, so 720 / bpm pulses a step add up exactly).
struct ClockKey {
    enum class State : int8_t {
        Idle,     // not started on the clock yet (launches at the next boundary)
        Waiting,  // started while the clock did not run: launches once it does
        Playing,
        Silent,  // past the 24-hour wrap: stays on, plays no more
    };
    int64_t pulse = 0;
    int32_t num = 0;
    int32_t den = 1;
    // A step of 720 / den pulses: stepWhole + stepRem / den.
    int32_t stepWhole = 0;
    int32_t stepRem = 0;
    State state = State::Idle;
    // A key started at once, just after a boundary, plays its first step no sooner than
    // its key press.
    int64_t notBeforeNs = 0;
};

// What the tick keeps for the master clock (Internal or Follow MIDI Clock), beside the
// model's ClockSettings it acts on. Timer thread, except the shown words and the read
// delay.
struct ClockRuntime {
    MasterClock clock;
    ClockKey keys[model::kKeyCount];
    // The settings as the tick last acted on them.
    int32_t appliedMode = 0;
    int32_t appliedTempoTenths = 0;
    int32_t appliedSend = 0;
    int32_t appliedStarts = 0;
    int32_t appliedStops = 0;
    int32_t appliedSmoothingMs = 0;
    // The input's count of clock pulses it left out, as last taken into the position. Set
    // with the input device (user-interface thread, while the timer is stopped).
    uint64_t pulsesLeftOutSeen = 0;
    int64_t shownBeat = -1;
    // Set with the input device (user-interface thread, between passes): how late the
    // input's times are on average, 0.5 ms for input stamped in whole milliseconds when
    // the tick reads it (PortMidi's), 0 for frame-exact times (JACK's).
    int64_t inputReadDelayNs = 0;
    // For the status view and the wire analysis, written by the tick: the mode it acts on,
    // ClockState, the
    // tempo in hundredths of a BPM (the followed one: 0 before any), the last pulse.
    model::SharedWord shownMode{0};
    model::SharedWord shownState{0};
    model::SharedWord shownTempoMilli{0};
    model::SharedWord shownPulse{-1};
    // Pulses ignored as noise (MasterClock::kNoiseNs), for the status bar and --stats.
    std::atomic<uint64_t> shownPulsesIgnored{0};
};

}  // namespace keytrig::engine
