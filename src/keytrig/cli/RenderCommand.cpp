/*
 * Renders a performance through the engine without live devices and writes what it sends as a MIDI
 * file, as event text, or as both. The preset bytes and the performance are read first, so a bad
 * input ends the command before an output is opened. The preset then fills a model, and the
 * command's options are laid over its pattern settings. One pass of the renderer feeds a sink that
 * copies each message to the writers in use. The MIDI file is committed last, once the render and
 * the writers have succeeded.
 */
#include "keytrig/cli/RenderCommand.h"

#include <vector>

#include "keytrig/cli/PresetCommands.h"
#include "keytrig/engine/offline/Renderer.h"
#include "keytrig/io/AtomicFileWrite.h"
#include "keytrig/io/EventText.h"
#include "keytrig/io/SmfReader.h"
#include "keytrig/io/SmfWriter.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/Model.h"

namespace keytrig::cli {

using namespace model;
using namespace engine;
using namespace io;

namespace {

// Hands every message to each sink in turn.
class TeeSink final : public TimedMessageSink {
  public:
    void Attach(TimedMessageSink* sink) { sinks_.push_back(sink); }
    // Stops at the first sink that refuses and passes the refusal to the caller. Sinks attached
    // earlier have then taken the message and later ones have not, so after a failure the outputs
    // may differ by one message.
    bool Add(int64_t ms, midi::MessageWord message) override {
        for (TimedMessageSink* sink : sinks_) {
            if (!sink->Add(ms, message)) {
                return false;
            }
        }
        return true;
    }

  private:
    std::vector<TimedMessageSink*> sinks_;
};

// Either source ends as the same list of timed messages, so the rest of the command does not
// depend on which was read. A nonempty events path is taken first, and the performance path is
// then not looked at.
Result<std::vector<TimedMessage>> ReadPerformance(const RenderCommandOptions& options) {
    if (!options.events.empty()) {
        return ReadEventTextFile(options.events);
    }
    const Result<SmfSequence> sequence = ReadSmfFile(options.performance);
    if (!sequence) {
        return Result<std::vector<TimedMessage>>::Failure(sequence.error());
    }
    return ToTimedMessages(*sequence);
}

// The preset's pattern settings with the options in their place; a stored value the
// engine cannot play is refused here, where the option that replaces it can be named.
Result<RenderOptions> PatternOptions(const RenderCommandOptions& options,
                                     const PatternSettings& patternSettings) {
    using R = Result<RenderOptions>;
    RenderOptions render;
    render.patternMode = options.patternMode.value_or(patternSettings.patternMode);
    // Options count steps from 1 and the model from 0, so only a given option is shifted:
    // --start-step 5 becomes 4, while a stored 4 stays 4.
    render.startStep =
        options.startStep ? *options.startStep - 1 : int32_t{patternSettings.startStep};
    render.endStep = options.endStep ? *options.endStep - 1 : int32_t{patternSettings.endStep};
    render.inChannel = options.inChannel;
    render.outChannel = options.outChannel;
    render.changedOnly = options.changedOnly;
    const Result<ClockChoice> clock = ChooseClock(options.clock);
    if (!clock) {
        return R::Failure(clock.error());
    }
    render.clockMode = clock->mode;
    render.tempoTenths = clock->tempoTenths;
    render.launchPulses = clock->launchPulses;
    render.sendClock = clock->sendClock;
    render.smoothingMs = clock->smoothingMs;
    // Tested only when the mode came from the preset, because the message tells the user to
    // replace the stored value with --mode.
    if (!options.patternMode && !IsPatternMode(render.patternMode)) {
        return R::Failure("the preset's pattern mode " + std::to_string(render.patternMode) +
                          " is not one the engine plays: choose one with --mode");
    }
    // One option can clash with the stored other end. With --start-step 10 and a stored end of 4,
    // the pair is 9 and 4, and the message names the steps 10 to 5.
    const bool stepsFromPreset = !options.startStep || !options.endStep;
    if (stepsFromPreset && (!IsStep(render.startStep) || !IsStep(render.endStep) ||
                            render.startStep > render.endStep)) {
        // Widened before adding 1, since a stored step can be any int32_t and the largest would
        // overflow.
        return R::Failure("the steps " + std::to_string(int64_t{render.startStep} + 1) + " to " +
                          std::to_string(int64_t{render.endStep} + 1) +
                          " (from the preset and the options) are not a range within 1 to 64: "
                          "choose them with --start-step and --end-step");
    }
    return render;
}

std::string CannotWrite(const std::string& path, const std::string& reason) {
    return "cannot write '" + path + "': " + reason;
}

}  // namespace

Outcome RunRender(const RenderCommandOptions& options, std::ostream& text, std::ostream& notes) {
    Result<std::vector<uint8_t>> preset = ReadPresetFile(options.preset);
    if (!preset) {
        return Outcome::Failure(preset.error());
    }
    const Result<std::vector<TimedMessage>> input = ReadPerformance(options);
    if (!input) {
        return Outcome::Failure(input.error());
    }
    const auto model = std::make_unique<Model>();
    // Defaults go in before the load because an empty preset changes nothing, and the render then
    // runs on these settings.
    SetDefaultSettings(*model);
    NoteEmptyPreset(LoadPresetBytes(*model, *preset, options.preset), options.preset, notes);
    const Result<RenderOptions> render = PatternOptions(options, model->patternSettings);
    if (!render) {
        return Outcome::Failure(render.error());
    }
    const int64_t durationMs = options.durationMs.value_or(DefaultRenderDurationMs(*input));
    // Only a computed duration is limited. With the last event at 86,399,000 ms the render lasts
    // exactly 86,400,000 ms and is accepted; one millisecond later it is refused. A given
    // --duration may be longer.
    if (!options.durationMs && durationMs > kLongestDefaultRenderMs) {
        return Outcome::Failure("the last input event lies at " + std::to_string(input->back().ms) +
                                " ms, so the render would last more than 24 hours: give "
                                "--duration to render that long");
    }

    // Declared before the writers so that it is destroyed after them: the MIDI writer is built on
    // this file's stream.
    AtomicFileWriter file;
    std::unique_ptr<SmfWriter> midi;
    std::unique_ptr<EventTextWriter> lines;
    TeeSink sink;
    if (!options.output.empty()) {
        if (Outcome opened = file.Open(options.output); !opened) {
            return Outcome::Failure(CannotWrite(options.output, opened.error()));
        }
        midi = std::make_unique<SmfWriter>(file.stream());
        sink.Attach(midi.get());
    }
    // With no output path the text writer is attached even if text was not asked for, so the sink
    // has at least one receiver.
    if (options.text || options.output.empty()) {
        lines = std::make_unique<EventTextWriter>(text);
        sink.Attach(lines.get());
    }

    const Result<RenderSummary> summary = Render(*model, *input, *render, durationMs, sink);
    // Both writers are finished before any result is judged, even when the render failed. An
    // output failure is therefore reported ahead of the render's own error, which a refusing sink
    // may have caused.
    const Outcome midiDone = midi ? midi->Finish(durationMs) : Outcome();
    const Outcome textDone = lines ? lines->Finish() : Outcome();
    // The file's own write error is preferred as the reason; the MIDI writer's error is used only
    // when the file reports none.
    if (const Outcome written = file.WritesSoFar(); midi && (!midiDone || !written)) {
        return Outcome::Failure(
            CannotWrite(options.output, written ? midiDone.error() : written.error()));
    }
    if (!textDone) {
        return Outcome::Failure("writing the event text to standard output failed");
    }
    if (!summary) {
        return Outcome::Failure(summary.error());
    }
    if (midi) {
        if (Outcome committed = file.Commit(); !committed) {
            return Outcome::Failure(CannotWrite(options.output, committed.error()));
        }
    }
    return {};
}

}  // namespace keytrig::cli
