// keytrig-cli: the engine and model of the window program on the command line.
#include <CLI/CLI.hpp>

#include <functional>
#include <initializer_list>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "keytrig/cli/ClockOptions.h"
#include "keytrig/cli/HelpFormatter.h"
#include "keytrig/cli/PlayCommand.h"
#include "keytrig/cli/PresetCommands.h"
#include "keytrig/cli/RenderCommand.h"
#include "keytrig/engine/offline/TimedMessage.h"
#include "keytrig/io/TemporaryFileRegistry.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/KeytrigVersion.h"
#include "keytrig/platform/Signals.h"

namespace keytrig::cli {

using namespace model;
using namespace engine;
using namespace io;

namespace {

// A command that was understood but failed ends with kFailed; a command line that does not parse,
// or names no command, ends with kBadUsage. A script can so tell a wrong call from a failed run.
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;
constexpr const char* kChangedOnlyHelp =
    "Send Changed Values Only: leave out a parameter write whose value the sampler already "
    "holds";

// The notes after the options: each command shows those about what it reads and writes,
// the program's own --help all of them.
constexpr const char* kEventTextNote =
    "Event text is one MIDI message a line, \"<ms> <status> <data1> <data2>\": the time in "
    "decimal milliseconds, the three bytes in hexadecimal (0 90 3c 64 is a note-on of note 60, "
    "velocity 100, at 0 ms); # starts a comment. A system real-time message is its status "
    "byte alone (1000 f8).";
constexpr const char* kOutputNote =
    "The output of -o replaces only a regular file or a new name, through a temporary file "
    "beside it that is renamed over it once complete. A symbolic link is written through to its "
    "target, "
    "which is created when missing. An existing FIFO or character device (/dev/stdout, "
    "/dev/null) is written into once the output is complete, gathered first in a spool file "
    "in $TMPDIR (else /tmp); a FIFO waits for a reader, as with cp. Input files must be "
    "regular files.";
// The statuses are 128 plus the number of the signal: SIGINT is 2, SIGTERM 15 and SIGHUP 1.
constexpr const char* kInterruptNote =
    "Interrupted by SIGINT, SIGTERM or SIGHUP, a command that writes -o leaves the file as it "
    "was, removes its temporary file and ends with status 130, 143 or 129.";

// Puts a newline between notes but none at the end, so that a footer has no blank last line; an
// empty list gives an empty string.
std::string Notes(std::initializer_list<const char*> notes) {
    std::string text;
    for (const char* note : notes) {
        text += (text.empty() ? "" : "\n") + std::string(note);
    }
    return text;
}

// The keys must be the same names as in the IsMember list of --mode, whose callback looks the
// checked name up here.
const std::map<std::string, int32_t> kModeNames = {
    {"play-once", ModeValue(PatternMode::PlayOnceWhileHeld)},
    {"loop-while-held", ModeValue(PatternMode::LoopWhileHeld)},
    {"loop-until-pressed-again", ModeValue(PatternMode::LoopUntilPressedAgain)},
};

// Turns a command's Outcome into the exit status. All the commands below go through it, so their
// failures are printed in one form on standard error.
int Finish(const Outcome& status) {
    if (!status) {
        std::cerr << "keytrig-cli: " << status.error() << '\n';
        return kFailed;
    }
    return 0;
}

// Why a command line chose no command: the first word that is neither a known option nor
// a command.
std::string WithoutCommand(const std::vector<std::string>& words) {
    bool optionsEnded = false;
    for (const std::string& word : words) {
        // The first "--" only ends the options, so a word after it counts as a command even with a
        // dash in front: "-x" alone gives "unknown option '-x'", but "--" followed by "-x" gives
        // "unknown command '-x'". The first word other than that "--" decides.
        if (word == "--" && !optionsEnded) {
            optionsEnded = true;
        } else if (!optionsEnded && word.rfind('-', 0) == 0) {
            return "unknown option '" + word + "'";
        } else {
            return "unknown command '" + word + "'";
        }
    }
    return "a command is required";
}

// CLI11 keeps references to both variables and writes them during the parse, so they must live
// that long. An option that is not given leaves its variable as it was, so the default of 1 in the
// help has to be the value the caller's variable starts with.
void AddChannelOptions(CLI::App& command, int32_t& in, int32_t& out) {
    command.add_option("--in-channel", in, "MIDI input channel, 1..16 (default 1)")
        ->check(CLI::Range(1, 16));
    command.add_option("--out-channel", out, "MIDI output channel, 1..16 (default 1)")
        ->check(CLI::Range(1, 16));
}

// At 120 BPM a step is 720 / 120 = 6 pulses, a quarter of the 24 in a quarter note and so a
// sixteenth; at 60 BPM it is 12 pulses, an eighth.
constexpr const char* kClockNote =
    "Under --clock internal or follow each key plays one step every 720 / BPM clock pulses "
    "(24 a quarter note; its stored BPM, 120 for 0 or below) and starts on the launch grid; "
    "follow takes the tempo and Start, Stop, Continue and Song Position from the input.";

// `playing`: the options of the commands that play (the launch grid, the smoothing).
void AddClockOptions(CLI::App& command, ClockOptionText& clock, bool playing = true) {
    // option_text replaces the type and the list of choices that CLI11 would print beside the
    // option, which the help text already spells out. The check still holds --clock to the three
    // words.
    command
        .add_option("--clock", clock.clock,
                    "free (each key at its own tempo, the default), internal (a master tempo) "
                    "or follow (the MIDI clock of the input)")
        ->check(CLI::IsMember({"free", "internal", "follow"}))
        ->option_text("CLOCK");
    command
        .add_option("--tempo", clock.tempo,
                    "Master tempo for --clock internal, 20.0 to 300.0 BPM (default 120.0)")
        ->option_text("BPM");
    // analyze passes false, so --launch and --clock-smoothing are unknown options there, while
    // --send-clock below is still accepted.
    if (playing) {
        command
            .add_option("--launch", clock.launch,
                        "Launch grid under a clock: pulse, 16th (the default), beat or bar")
            ->option_text("GRID");
        command
            .add_option("--clock-smoothing", clock.smoothing,
                        "Under --clock follow, each step and passed-on pulse at its pulse's "
                        "estimated ideal time + MS, or at its arrival if later: 0 to 5 ms "
                        "(default 0, at each pulse's arrival); evens out a source's jitter "
                        "below MS")
            ->option_text("MS");
    }
    command.add_flag("--send-clock", clock.sendClock,
                     "Send MIDI clock (and Start, Stop, Continue) under a clock");
}

}  // namespace

// Declares the commands with their options, parses the words into local variables and then runs
// the one command chosen. Signal handling is set up first, so that it is in force before a command
// opens or writes anything. Returns 0 for success, help and version, kBadUsage when the parse
// fails and otherwise what Finish makes of the command's outcome.
int RunCommandLine(int argc, char** argv) {
    // A closed pipe on the output is reported as a failed write, not a silent death.
    platform::IgnoreBrokenPipes();
    // An interrupted -o leaves the target as it was and no temporary file beside it.
    RemoveTemporaryFilesOnStopSignals();

    CLI::App app(
        "Keytrig on the command line: MIDI devices, headless play, offline render, "
        "presets as text and their load on the MIDI cable. Every command has --help.",
        "keytrig-cli");
    // Before the commands are added, which take the formatter and the group over: the help
    // lists them under "Commands:".
    const auto help = std::make_shared<HelpFormatter>(HelpWidth());
    help->label("SUBCOMMAND", "COMMAND");
    app.formatter(help);
    app.group("Commands");
    app.require_subcommand(1);
    app.failure_message(CLI::FailureMessage::simple);
    app.set_version_flag("--version", std::string("keytrig-cli ") + kKeytrigVersion,
                         "Print the version and exit");
    // The work of the chosen command. The callbacks run inside app.parse and only store it here;
    // it is called after the try block, so that an error thrown by a command is not taken for bad
    // usage. The stored lambdas refer to the option variables below, which must therefore stay in
    // this function's own scope.
    std::function<int()> run;

    CLI::App* devices = app.add_subcommand(
        "devices",
        "List every MIDI device: its number, \"in\" or \"out\", and its name; then "
        "the JACK ports, while a JACK server runs.");
    devices->callback([&] { run = [] { return Finish(RunDevices(std::cout, std::cerr)); }; });

    PlayOptions play;
    CLI::App* playCommand = app.add_subcommand(
        "play",
        "Play a preset on MIDI devices until Ctrl+C or SIGTERM, printing a line whenever "
        "a key starts or stops playing.");
    playCommand->add_option("PRESET", play.preset, "Preset file (.preset)")->required();
    playCommand
        ->add_option("--in", play.in,
                     "MIDI input: a device number, a unique part of its name, or jack:PORT "
                     "(keytrig-cli devices lists them)")
        ->required();
    playCommand
        ->add_option("--out", play.out,
                     "MIDI output: a device number, a part of its name, or jack:PORT")
        ->required();
    AddChannelOptions(*playCommand, play.inChannel, play.outChannel);
    playCommand->add_flag("--stats", play.stats,
                          "Measure the timer: a line every 10 s and at the end (ticks, "
                          "lateness p50/p99/max, back-to-back ticks, longest tick, messages)");
    playCommand->add_flag("--changed-only", play.changedOnly, kChangedOnlyHelp);
    AddClockOptions(*playCommand, play.clock);
    playCommand->footer(kClockNote);
    playCommand->callback(
        [&] { run = [&] { return Finish(RunPlay(play, std::cout, std::cerr)); }; });

    RenderCommandOptions render;
    // CLI11 writes these four, and the callback copies each into render only if its option was
    // given. That keeps --duration 0 apart from no --duration at all, which leaves
    // render.durationMs as it started.
    int64_t durationMs = 0;
    std::string mode;
    int32_t startStep = 0;
    int32_t endStep = 0;
    CLI::App* renderCommand = app.add_subcommand(
        "render", "Compute offline what the engine sends for a recorded performance.");
    renderCommand->add_option("PRESET", render.preset, "Preset file (.preset)")->required();
    CLI::Option* performance = renderCommand->add_option(
        "--performance", render.performance, "Performance: a Standard MIDI File (type 0 or 1)");
    CLI::Option* events = renderCommand->add_option(
        "--events", render.events,
        "Performance as event text, \"<ms> <status> <data1> <data2>\" a line, the bytes in "
        "hexadecimal");
    // Refuses both options together; that at least one is given is checked in the callback.
    performance->excludes(events);
    renderCommand->add_option("-o,--output", render.output,
                              "MIDI file to write (type 0, one tick a millisecond)");
    renderCommand->add_flag("--text", render.text,
                            "Write the messages as event text on standard output, the bytes in "
                            "hexadecimal (the default without -o)");
    CLI::Option* duration =
        renderCommand
            ->add_option("--duration", durationMs,
                         "Length of the run in ms (default: the last input event + 1000, "
                         "at most 24 hours)")
            ->check(CLI::Range(int64_t{0}, kMaxEventMs));
    CLI::Option* modeOption =
        renderCommand
            ->add_option("--mode", mode,
                         "Pattern mode instead of the preset's: loop-while-held, "
                         "loop-until-pressed-again or play-once")
            ->check(CLI::IsMember({"loop-while-held", "loop-until-pressed-again", "play-once"}))
            ->option_text("MODE");
    CLI::Option* startOption =
        renderCommand
            ->add_option("--start-step", startStep, "Start step 1..64 instead of the preset's")
            ->check(CLI::Range(1, 64));
    CLI::Option* endOption =
        renderCommand->add_option("--end-step", endStep, "End step 1..64 instead of the preset's")
            ->check(CLI::Range(1, 64));
    AddChannelOptions(*renderCommand, render.inChannel, render.outChannel);
    renderCommand->add_flag("--changed-only", render.changedOnly, kChangedOnlyHelp);
    AddClockOptions(*renderCommand, render.clock);
    renderCommand->footer(Notes({kEventTextNote, kClockNote, kOutputNote, kInterruptNote}));
    renderCommand->callback([&] {
        // count() is how often an option was given. An error thrown in a callback still leaves
        // through app.parse, so this one is caught below and reported as bad usage before anything
        // is rendered.
        if (performance->count() + events->count() == 0) {
            throw CLI::RequiredError("--performance or --events");
        }
        if (duration->count() > 0) {
            render.durationMs = durationMs;
        }
        if (modeOption->count() > 0) {
            // at() finds each name that the IsMember check lets through, as long as both lists
            // agree. A name added only to the check would throw std::out_of_range here, which is
            // no CLI11 error and which the catches below do not take.
            render.patternMode = kModeNames.at(mode);
        }
        if (startOption->count() > 0) {
            render.startStep = startStep;
        }
        if (endOption->count() > 0) {
            render.endStep = endStep;
        }
        run = [&] { return Finish(RunRender(render, std::cout, std::cerr)); };
    });

    // dump and analyze share this variable, which works because only one command is chosen in a
    // run.
    std::string presetPath;
    CLI::App* dump = app.add_subcommand("dump", "Write a preset as JSON on standard output.");
    dump->add_option("PRESET", presetPath, "Preset file (.preset)")->required();
    dump->callback(
        [&] { run = [&] { return Finish(RunDump(presetPath, std::cout, std::cerr)); }; });

    std::string jsonPath;
    std::string outputPath;
    CLI::App* build =
        app.add_subcommand("build", "Write a preset file from JSON as dump writes it.");
    build->add_option("IN.json", jsonPath, "JSON file")->required();
    build->add_option("-o,--output", outputPath, "Preset file to write")->required();
    build->footer(Notes({kOutputNote, kInterruptNote}));
    build->callback([&] { run = [&] { return Finish(RunBuild(jsonPath, outputPath)); }; });

    bool json = false;
    CLI::App* analyze = app.add_subcommand(
        "analyze", "Report what each key's heaviest step costs on a 5-pin MIDI cable.");
    analyze->add_option("PRESET", presetPath, "Preset file (.preset)")->required();
    analyze->add_flag("--json", json, "Write the report as JSON");
    bool changedOnly = false;
    analyze->add_flag("--changed-only", changedOnly,
                      "Cost of each step on the pattern's second pass with Send Changed Values "
                      "Only, the key playing alone");
    ClockOptionText analyzeClock;
    AddClockOptions(*analyze, analyzeClock, false);
    analyze->callback([&] {
        run = [&] {
            return Finish(
                RunAnalyze(presetPath, json, changedOnly, analyzeClock, std::cout, std::cerr));
        };
    });

    // Set after the commands were added, because a CLI11 subcommand copies its parent's footer
    // when it is created. Set earlier, all three notes would also appear in the help of devices,
    // dump and analyze, which set no footer of their own.
    app.footer(Notes({kOutputNote, kInterruptNote, kEventTextNote}));

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // --help and --version arrive as CLI::Success. That type is itself a ParseError, so this
        // catch must stand before the next one; exit prints the text and returns 0.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const std::vector<CLI::App*> chosen = app.get_subcommands();
        if (chosen.empty()) {
            // CLI11's own message would only say that a command is missing. The words it could not
            // place tell more: "keytrig-cli plya" is answered with "unknown command 'plya'".
            std::cerr << "keytrig-cli: " << WithoutCommand(app.remaining())
                      << " (keytrig-cli --help lists them)\n";
            return kBadUsage;
        }
        const std::string help = chosen.empty()
                                     ? "keytrig-cli --help"
                                     : "keytrig-cli " + chosen.front()->get_name() + " --help";
        // A command was recognised here, so CLI11's message fits and the hint leads to that
        // command's help: play without its preset points to "keytrig-cli play --help".
        std::cerr << "keytrig-cli: " << e.what() << " (see " << help << ")\n";
        return kBadUsage;
    }
    // run cannot be empty here: require_subcommand(1) makes a parse without a command throw, and
    // each command's callback sets it.
    return run();
}

}  // namespace keytrig::cli

int main(int argc, char** argv) {
    return keytrig::cli::RunCommandLine(argc, argv);
}
