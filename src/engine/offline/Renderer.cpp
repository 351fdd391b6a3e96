#include "keytrig/engine/offline/Renderer.h"

#include <algorithm>
#include <limits>
#include <string>

#include "keytrig/engine/offline/EngineStateSnapshot.h"
#include "keytrig/engine/offline/OfflineEngine.h"
#include "keytrig/engine/tick/SentValueMemory.h"
#include "keytrig/engine/tick/Sequencer.h"
#include "keytrig/midi/virtual/VirtualMidiBackend.h"
#include "keytrig/model/EngineState.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::engine {

using namespace model;

namespace {

constexpr PmDeviceID kIn = OfflineEngine::kIn;
constexpr PmDeviceID kOut = OfflineEngine::kOut;

// A pass writes at most one played step per key (2 + 17 NRPN writes and 2 notes), or an
// Audio In step (no Pitch, one note) with or without its release, so the recorder is
// drained after every pass and never fills.
constexpr std::size_t kMessagesPerStep = 3 * (2 + kSoundParamCount) + 2;
// With 17 sound parameters a step takes 3 * 19 + 2 = 59 messages, so this holds 138 keys' steps.
// The assertion below stops the build if the key or parameter count outgrows it.
constexpr std::size_t kRecorderCapacity = 8192;
static_assert(kRecorderCapacity >= kKeyCount * kMessagesPerStep);

Outcome CheckOptions(const RenderOptions& options, int64_t durationMs) {
    if (!IsPatternMode(options.patternMode)) {
        return Outcome::Failure("pattern mode " + std::to_string(options.patternMode) +
                                " is not 0, 1 or 2");
    }
    if (!IsStep(options.startStep) || !IsStep(options.endStep) ||
        options.startStep > options.endStep) {
        return Outcome::Failure("steps " + std::to_string(options.startStep + 1) + " to " +
                                std::to_string(options.endStep + 1) +
                                " are not a range within 1 to 64");
    }
    if (!IsChannel(options.inChannel) || !IsChannel(options.outChannel)) {
        return Outcome::Failure("channels must lie within 1 to 16");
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
        // Render waits for each event's time to equal the tick, so an event before 0 or behind its
        // predecessor would never be fed and would block those after it.
        if (input[i].ms < 0 || (i > 0 && input[i].ms < input[i - 1].ms)) {
            return Result<std::size_t>::Failure("input event " + std::to_string(i + 1) + " at " +
                                                std::to_string(input[i].ms) +
                                                " ms is out of time order");
        }
        // Counts the events so far on this millisecond. Times 5, 5, 7 give runs of 1, 2, 1.
        run = i > 0 && input[i].ms == input[i - 1].ms ? run + 1 : 1;
        // Events at or after the end are never fed, so they need no buffer space; their order is
        // still checked.
        if (input[i].ms < durationMs) {
            largest = std::max(largest, run);
        }
    }
    return largest;
}

}  // namespace

int64_t DefaultRenderDurationMs(std::span<const TimedMessage> input) {
    // One second after the last event, so a last event at 2500 ms gives 3500 ms, and no input
    // gives 1000 ms. The input must be in time order for its last event to be the latest.
    return (input.empty() ? 0 : input.back().ms) + 1000;
}

Result<RenderSummary> Render(std::span<const TimedMessage> input, const RenderOptions& options,
                             int64_t durationMs, TimedMessageSink& sink) {
    using R = Result<RenderSummary>;
    if (Outcome status = CheckOptions(options, durationMs); !status) {
        return R::Failure(status.error());
    }
    const Result<std::size_t> burst = LargestBurst(input, durationMs);
    if (!burst) {
        return R::Failure(burst.error());
    }
    if (*burst > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return R::Failure("too many input events in one millisecond");
    }
    if (engineActive != 0 || Pt_Started()) {
        return R::Failure("the engine is running: a render needs it stopped");
    }

    const EngineStateSnapshot saved;
    SetSendChangedOnly(options.changedOnly);
    patternSettings.patternMode = options.patternMode;
    patternSettings.startStep = options.startStep;
    patternSettings.endStep = options.endStep;
    SetMidiInChannel(options.inChannel);
    SetMidiOutChannel(options.outChannel);
    for (KeySetting& key : keySettings) {
        StopKey(key);
    }

    // Declared before the engine, so the engine that uses it goes first.
    VirtualMidiBackend backend({{"Render In", true}, {"Render Out", false}}, kRecorderCapacity);
    backend.SetRecordTimes(kOut, false);
    // PortMidi's default buffer, as the engine opens its input, unless a millisecond holds
    // more events: all of them go in before the tick reads them, and none may overflow.
    const int32_t inputBuffer =
        *burst <= kPortMidiDefaultBufferSize ? kInputBufferSize : static_cast<int32_t>(*burst);
    OfflineEngine engine(backend, inputBuffer);
    if (!engine.Running()) {
        return R::Failure("the virtual MIDI ports or the engine queues could not be set up");
    }

    RenderSummary summary;
    std::size_t next = 0;
    for (int64_t tick = 0; tick < durationMs; ++tick) {
        for (; next < input.size() && input[next].ms == tick; ++next) {
            if (!backend.Feed(kIn, input[next].message)) {
                return R::Failure("input event " + std::to_string(next + 1) + " was lost");
            }
        }
        SequencerTick(0, nullptr);
        if (backend.WrittenCount(kOut) == 0) {
            continue;
        }
        if (backend.DroppedWrites(kOut) != 0) {
            return R::Failure("more messages in tick " + std::to_string(tick) +
                              " than the recorder holds");
        }
        for (const VirtualMidiBackend::RecordedEvent& event : backend.WrittenView(kOut)) {
            if (!sink.Add(tick, event.message)) {
                return R::Failure("the output stopped the render at tick " + std::to_string(tick));
            }
            ++summary.messages;
        }
        backend.ClearWritten(kOut);
    }
    summary.ticks = durationMs;
    return summary;
}

}  // namespace keytrig::engine
