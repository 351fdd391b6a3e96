#pragma once

#include <string>

#include <array>
#include <cstdint>
#include <vector>

#include "keytrig/model/Model.h"
#include "keytrig/model/StepParam.h"

namespace keytrig::engine {

// What the model's steps cost on a 5-pin MIDI cable (3,125 bytes a second).
inline constexpr double kWireMsPerByte = 0.32;
inline constexpr int kAlsaOutputBufferBytes = 4096;  // dropped beyond this, without an error

struct StepLoad {
    int messages = 0;
    int bytes = 0;               // three a message
    int runningStatusBytes = 0;  // status byte left out where it repeats
};

struct KeyWireLoad {
    int32_t part = 0;
    int32_t bpm = 0;
    int32_t msPerStep = 0;
    // The step's length: msPerStep, or under a clock 720 / bpm pulses at the master tempo.
    double stepMs = 0;
    int clockBytes = 0;     // clock pulses sent within one step (one byte each), in wireMs
    int heaviestStep = -1;  // 0-based; -1 when no step of the range sends anything
    StepLoad heaviest;
    double wireMs = 0;
    double runningStatusWireMs = 0;
    double shareOfStep = 0;  // wireMs / stepMs
    bool fits = true;        // the heaviest step goes out within the key's step length
};

// The clock the steps are timed by: none (Free), or a master tempo that turns a key's
// 720 / bpm pulses into time, with or without the clock's own bytes on the cable.
struct WireClock {
    double bpm = 0;  // 0: Free
    bool sendClock = false;
    bool following = false;  // the tempo is the last one followed (120 before any)
};

// The clock of a model's settings: Internal's tempo, or under Follow MIDI Clock the
// followed tempo (0 before any: 120 is used).
WireClock WireClockOf(const model::Model& model, double followedBpm);

struct WireReport {
    WireClock clock;
    std::array<KeyWireLoad, model::kKeyCount> keys;
    std::vector<int> keysThatDoNotFit;
    StepLoad worstBurst;  // every key's heaviest step in the same tick, in key order
    bool burstOverflowsBuffer = false;
    // Empty when measured; otherwise why nothing was measured (the rest is then empty).
    std::string refusal;
};

// Plays every step of the pattern range of every key of `model` once through PlayStep and
// ReleaseAudioIn, on an engine of its own with a virtual output, from a stopped key, so
// the counts follow exactly the engine's own rules. With changedOnly, "Send Changed Values
// Only" is on and each key plays its range twice, alone from a cleared memory, and the
// second pass is measured: the steady state of a looping pattern. `model` is not changed,
// so it may be a copy of a model that plays meanwhile.
// Under a clock each step's length comes from the master tempo, and with sendClock its pulses'
// bytes count in the step's wire time and one in the worst tick.
WireReport AnalyzeWireLoad(const model::Model& model, bool changedOnly = false,
                           WireClock clock = {});

}  // namespace keytrig::engine
