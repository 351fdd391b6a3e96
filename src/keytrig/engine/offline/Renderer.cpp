/*
 * Runs an engine without its timer, one tick per simulated millisecond, and passes what it writes
 * to a sink. Options and input order are checked first, then a private engine is set up on virtual
 * ports with a copy of the model. Each tick feeds the events due, runs the engine, hands over the
 * recorded messages and empties the recorder. Any lost event, dropped write or refusal by the sink
 * ends the run with a failure, though messages already handed over stay with the sink.
 */
#include "keytrig/engine/offline/Renderer.h"

#include <algorithm>
#include <limits>
#include <string>

#include <memory>

#include "keytrig/engine/Engine.h"
#include "keytrig/midi/portmidi/PortMidiPorts.h"
#include "keytrig/midi/virtual/VirtualPorts.h"
#include "keytrig/model/MidiSetup.h"
#include "keytrig/model/TempoText.h"

namespace keytrig::engine {

using namespace model;

namespace {

constexpr int64_t kTickPeriodNs = 1'000'000;  // simulated: the messages' due times
constexpr int kIn = 0;
constexpr int kOut = 1;

// A pass writes at most one played step per key (2 + 17 NRPN writes and 2 notes), or an
// Audio In step (no Pitch, one note) with or without its release, so the recorder is
// drained after every pass and never fills.
constexpr std::size_t kMessagesPerStep = 3 * (2 + kSoundParamCount) + 2;
constexpr std::size_t kRecorderCapacity = 8192;
// With 17 sound parameters a step takes at most 3 * 19 + 2 = 59 messages, so this capacity covers
// up to 138 keys playing in one tick. Raising either count past that stops the build here.
static_assert(kRecorderCapacity >= kKeyCount * kMessagesPerStep);

Outcome CheckClockOptions(const RenderOptions& options) {
    // Under Free the tempo, launch grid and smoothing are not checked; sending clock messages is
    // the one combination refused.
    if (options.clockMode == ClockMode::Free) {
        if (options.sendClock) {
            return Outcome::Failure(
                "clock messages are sent only under a clock (internal or follow)");
        }
        return {};
    }
    if (!IsTempoTenths(options.tempoTenths)) {
        return Outcome::Failure("the tempo " + TempoText(options.tempoTenths) +
                                " BPM is not within 20.0 to 300.0");
    }
    if (!IsLaunchGrid(options.launchPulses)) {
        return Outcome::Failure("a launch grid of " + std::to_string(options.launchPulses) +
                                " pulses is not 1, 6, 24 or 96");
    }
    if (!IsClockSmoothing(options.smoothingMs)) {
        return Outcome::Failure("a clock smoothing of " + std::to_string(options.smoothingMs) +
                                " ms is not within 0 to 5");
    }
    return {};
}

Outcome CheckOptions(const RenderOptions& options, int64_t durationMs) {
    if (!IsPatternMode(options.patternMode)) {
        return Outcome::Failure("pattern mode " + std::to_string(options.patternMode) +
                                " is not 0, 1 or 2");
    }
    // Steps are 0-based here but 1-based in the message, so options 0 and 63 are reported as steps
    // 1 to 64. A range of a single step is accepted.
    if (!IsStep(options.startStep) || !IsStep(options.endStep) ||
        options.startStep > options.endStep) {
        return Outcome::Failure("steps " + std::to_string(options.startStep + 1) + " to " +
                                std::to_string(options.endStep + 1) +
                                " are not a range within 1 to 64");
    }
    if (!IsChannel(options.inChannel) || !IsChannel(options.outChannel)) {
        return Outcome::Failure("channels must lie within 1 to 16");
    }
    if (const Outcome clock = CheckClockOptions(options); !clock) {
        return clock;
    }
    if (durationMs < 0) {
        return Outcome::Failure("the duration " + std::to_string(durationMs) + " ms is negative");
    }
    return {};
}

// The most events that fall on one millisecond before the end of the run, or a failure
// when the events are not in time order.
Result<std::size_t> LargestBurst(std::span<const TimedMessage> input, int64_t durationMs) {
    std::size_t largest = 0;
    std::size_t run = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Order is checked over the whole input, including events past the end of the run that are
        // never fed.
        if (input[i].ms < 0 || (i > 0 && input[i].ms < input[i - 1].ms)) {
            return Result<std::size_t>::Failure("input event " + std::to_string(i + 1) + " at " +
                                                std::to_string(input[i].ms) +
                                                " ms is out of time order");
        }
        // Counts events sharing a time: times 5, 5, 5, 8 give runs of 1, 2, 3, 1 and a largest
        // burst of 3. Events at or after the duration do not raise the maximum.
        run = i > 0 && input[i].ms == input[i - 1].ms ? run + 1 : 1;
        if (input[i].ms < durationMs) {
            largest = std::max(largest, run);
        }
    }
    return largest;
}

}  // namespace

int64_t DefaultRenderDurationMs(std::span<const TimedMessage> input) {
    // Takes the last element as the latest, so the input must be in time order. A last event at
    // 2,500 gives 3,500 ms; empty input gives 1,000.
    return (input.empty() ? 0 : input.back().ms) + 1000;
}

Result<RenderSummary> Render(const Model& model, std::span<const TimedMessage> input,
                             const RenderOptions& options, int64_t durationMs,
                             TimedMessageSink& sink) {
    using R = Result<RenderSummary>;
    if (Outcome status = CheckOptions(options, durationMs); !status) {
        return R::Failure(status.error());
    }
    const Result<std::size_t> burst = LargestBurst(input, durationMs);
    if (!burst) {
        return R::Failure(burst.error());
    }
    // The burst may become the input buffer size, an int32_t, so it has to fit before the cast
    // further down.
    if (*burst > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return R::Failure("too many input events in one millisecond");
    }
    // Declared before the engine, so the engine that uses them goes first.
    midi::VirtualPorts backend({{"Render In", true}, {"Render Out", false}}, kRecorderCapacity);
    // The sink is given the tick number as the time, so the recorder need not keep times.
    backend.SetRecordTimes(kOut, false);
    const auto engine = std::make_unique<Engine>(backend);
    engine->model = model;
    engine->SetSendChangedOnly(options.changedOnly);
    PatternSettings& patternSettings = engine->model.patternSettings;
    patternSettings.patternMode = options.patternMode;
    patternSettings.startStep = options.startStep;
    patternSettings.endStep = options.endStep;
    SetMidiInChannel(engine->model.midiSetup, options.inChannel);
    SetMidiOutChannel(engine->model.midiSetup, options.outChannel);
    // The model may have been copied while keys were playing; stopping them all at the chosen
    // start step makes the result depend on the input alone.
    for (KeySetting& key : engine->model.keySettings) {
        StopKey(key, options.startStep);
    }
    ClockSettings& clock = engine->model.clockSettings;
    // Resets the whole struct first, so no clock setting of the model carries over beyond the ones
    // assigned from the options.
    clock = ClockSettings{};
    clock.mode = ClockModeValue(options.clockMode);
    clock.tempoTenths = options.tempoTenths;
    clock.launchPulses = options.launchPulses;
    clock.sendClock = options.sendClock ? 1 : 0;
    clock.smoothingMs = options.smoothingMs;
    // PortMidi's default buffer, as the engine opens its input, unless a millisecond holds
    // more events: all of them go in before the tick reads them, and none may overflow.
    const int32_t inputBuffer =
        *burst <= midi::kPortMidiDefaultBufferSize ? 0 : static_cast<int32_t>(*burst);
    // No timer runs, which leaves the loop below as the only source of ticks.
    if (!engine->StartWithoutTimer(kIn, kOut, inputBuffer)) {
        return R::Failure("the virtual MIDI ports or the engine queues could not be set up");
    }

    RenderSummary summary;
    std::size_t next = 0;
    for (int64_t tick = 0; tick < durationMs; ++tick) {
        // The index only moves forward. Testing for equality is enough because times are sorted
        // and not negative and the loop visits each millisecond, so no event can be stepped over.
        for (; next < input.size() && input[next].ms == tick; ++next) {
            if (!backend.FeedAt(kIn, input[next].message, (tick + 1) * kTickPeriodNs)) {
                return R::Failure("input event " + std::to_string(next + 1) + " was lost");
            }
        }
        // Tick 0 runs at 1,000,000 ns rather than at zero. Events fed above carry this same time,
        // so input and tick agree on when they happened.
        engine->Tick((tick + 1) * kTickPeriodNs);
        if (backend.WrittenCount(kOut) == 0) {
            continue;
        }
        // Tested before anything is handed over, so a tick with missing messages does not reach
        // the sink in part.
        if (backend.DroppedWrites(kOut) != 0) {
            return R::Failure("more messages in tick " + std::to_string(tick) +
                              " than the recorder holds");
        }
        for (const midi::VirtualPorts::RecordedEvent& event : backend.WrittenView(kOut)) {
            if (!sink.Add(tick, event.message)) {
                return R::Failure("the output stopped the render at tick " + std::to_string(tick));
            }
            ++summary.messages;
        }
        // Emptying after each tick is what lets the capacity be sized for one tick instead of the
        // whole run, and keeps messages from being delivered twice.
        backend.ClearWritten(kOut);
    }
    summary.ticks = durationMs;
    return summary;
}

}  // namespace keytrig::engine
