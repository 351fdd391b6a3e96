#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "keytrig/engine/offline/TimedMessage.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/Model.h"
#include "keytrig/model/Result.h"

namespace keytrig::engine {

// The pattern settings and channels a render uses in place of the model's own.
struct RenderOptions {
    int32_t patternMode = model::ModeValue(model::PatternMode::LoopWhileHeld);  // 0..2
    int32_t startStep = 0;                    // 0-based, 0..endStep
    int32_t endStep = model::kStepCount - 1;  // 0-based, startStep..63
    int32_t inChannel = 1;                    // 1..16
    int32_t outChannel = 1;                   // 1..16
    bool changedOnly = false;                 // "Send Changed Values Only", from a cleared memory
    // The clock: Free (each key at its own tempo), or Internal at tempoTenths, or Follow
    // the clock messages of the input; a key's launch grid and "Send MIDI Clock" then.
    model::ClockMode clockMode = model::ClockMode::Free;
    int32_t tempoTenths = model::kDefaultTempoTenths;
    int32_t launchPulses = model::kDefaultLaunchPulses;
    bool sendClock = false;
    int32_t smoothingMs = 0;  // Clock Smoothing under Follow, 0..5
};

struct RenderSummary {
    int64_t ticks = 0;
    uint64_t messages = 0;  // written by the engine and handed to the sink
};

// What an engine sends for a performance, computed offline by a fresh engine on virtual
// ports that runs its tick once per simulated millisecond, with the key settings, part
// table and send flags of `model`. Every key starts stopped. The input events, in time
// order, are fed to the virtual input just before tick `ms` runs; events at or after
// `durationMs` are not fed; each carries the time of the tick that reads it, so a clock
// in the input is followed exactly as its lines give it. Each message the engine writes in tick t
// reaches the sink as (t, message), in the order of writing. `model` is not changed.
model::Result<RenderSummary> Render(const model::Model& model, std::span<const TimedMessage> input,
                                    const RenderOptions& options, int64_t durationMs,
                                    TimedMessageSink& sink);

// The run length when none is given: 1,000 ms past the last input event.
int64_t DefaultRenderDurationMs(std::span<const TimedMessage> input);

// Keeps every message; for short renders and tests.
class CollectingSink final : public TimedMessageSink {
  public:
    bool Add(int64_t ms, midi::MessageWord message) override {
        messages.push_back({ms, message});
        return true;
    }
    std::vector<TimedMessage> messages;
};

}  // namespace keytrig::engine
