// The keytrig-cli executable run as a child process: render, dump, build, analyze, devices
// and its refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "IndependentMidiReader.h"
#include "KeySetups.h"
#include "SavedPreset.h"
#include "TempFolder.h"
#include "TimelineFiles.h"
#include "WorkedTimeline.h"
#include "keytrig/engine/devices/NoDevicesMessage.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/KeytrigVersion.h"
#include "keytrig/model/Model.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

ChildOutcome Cli(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), KEYTRIG_CLI);
    return RunChild(args, env);
}

std::vector<uint8_t> BytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// A failed command: the exit code, one line on standard error, nothing on standard output.
void ExpectRefusal(const ChildOutcome& outcome, int exitCode, const std::string& part) {
    EXPECT_EQ(outcome.exitCode, exitCode) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(outcome.err.rfind("keytrig-cli: ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(part), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
}

const std::map<PatternMode, std::string> kModeNames = {
    {PatternMode::PlayOnceWhileHeld, "play-once"},
    {PatternMode::LoopWhileHeld, "loop-while-held"},
    {PatternMode::LoopUntilPressedAgain, "loop-until-pressed-again"},
};

class RenderTimelineCommandTest : public ::testing::TestWithParam<TimelineCase> {
  protected:
    // The preset holds the defaults (pattern mode 1, steps 1..64) with the case's key
    // playing steps 1 and 3; the options choose the mode and steps 1..4.
    ChildOutcome RenderTimeline(std::vector<std::string> input) {
        const TimelineCase& c = GetParam();
        SavePreset(folder / "timeline.preset", [&](Model& m) {
            m.keySettings[c.key].steps[ParamIndex(StepParam::StepOn)][kTimelineSecondOnStep] = 1;
        });
        std::vector<std::string> args = {"render",     (folder / "timeline.preset").string(),
                                         "--mode",     kModeNames.at(c.mode),
                                         "--end-step", std::to_string(kTimelineEndStep + 1),
                                         "--duration", std::to_string(c.lastTick + 1)};
        args.insert(args.end(), input.begin(), input.end());
        return Cli(args);
    }

    TempFolder folder;
};

TEST_P(RenderTimelineCommandTest, FromEventTextToAMidiFileAndText) {
    const TimelineCase& c = GetParam();
    WriteWholeFile(folder / "in.txt", BytesOf(TimelineText(c)));
    const ChildOutcome outcome = RenderTimeline(
        {"--events", (folder / "in.txt").string(), "-o", (folder / "out.mid").string(), "--text"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");

    const std::vector<TimedMessage> lines = ParseTextLines(outcome.out);
    EXPECT_EQ(lines, ExpectedMessages(c));
    const WrittenFile file = ReadWrittenMidiFile(ReadWholeFile(folder / "out.mid"));
    EXPECT_EQ(file.format, 0);
    EXPECT_EQ(file.division, 1000);
    EXPECT_EQ(file.tempo, 1'000'000u);
    EXPECT_EQ(file.endTick, c.lastTick + 1);
    EXPECT_EQ(file.messages, lines) << "file ticks are the text's milliseconds";
}

TEST_P(RenderTimelineCommandTest, FromAMidiFileOfDivision96WithTempoChanges) {
    const TimelineCase& c = GetParam();
    WriteWholeFile(folder / "in.mid", TimelineMidiFile(c));
    const ChildOutcome outcome = RenderTimeline({"--performance", (folder / "in.mid").string()});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(ParseTextLines(outcome.out), ExpectedMessages(c)) << "text without -o";
    EXPECT_EQ(folder.List(), (std::vector<std::string>{"in.mid", "timeline.preset"}));
}

INSTANTIATE_TEST_SUITE_P(WorkedTimeline, RenderTimelineCommandTest,
                         ::testing::ValuesIn(WorkedTimelineCases()),
                         [](const auto& info) { return info.param.name; });

// Without options the preset's own pattern settings apply, the run ends 1,000 ms after the
// last event, and the channels are 1 and 1 unless chosen.
TEST(RenderCommandTest, PresetSettingsAndDefaultDuration) {
    TempFolder folder;
    SavePreset(folder / "p.preset", [](Model& m) {
        m.patternSettings.patternMode = ModeValue(PatternMode::PlayOnceWhileHeld);
        m.patternSettings.endStep = 0;  // one step: it plays once, at the key down
        m.keySettings[1].msPerStep = 100;
    });
    WriteWholeFile(folder / "in.txt", BytesOf("50 90 01 64\n"));
    ChildOutcome outcome = Cli({"render", (folder / "p.preset").string(), "--events",
                                (folder / "in.txt").string(), "-o", (folder / "out.mid").string()});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "") << "-o alone writes no text";
    const WrittenFile file = ReadWrittenMidiFile(ReadWholeFile(folder / "out.mid"));
    EXPECT_EQ(file.endTick, 1050);
    ASSERT_EQ(file.messages.size(), 50u) << "one step, at 50 ms";
    EXPECT_EQ(file.messages.front().ms, 50);
    EXPECT_EQ(file.messages.back().ms, 50);

    outcome = Cli({"render", (folder / "p.preset").string(), "--events",
                   (folder / "in.txt").string(), "--in-channel", "2", "--out-channel", "16"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "") << "the note is on channel 1, the input listens on 2";
    WriteWholeFile(folder / "in.txt", BytesOf("50 91 01 64\n"));
    outcome = Cli({"render", (folder / "p.preset").string(), "--events",
                   (folder / "in.txt").string(), "--in-channel", "2", "--out-channel", "16"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out.substr(0, 12), "50 bf 63 05\n");
}

// A jitter-free clock of 20 ms pulses (125 BPM) with Start: the key's steps (every 720 /
// 120 = 6 pulses, or 7.2 at 100 BPM) fall on the pulses the rule gives, exactly.
TEST(RenderCommandTest, FollowsTheClockOfThePerformance) {
    TempFolder folder;
    SavePreset(folder / "p.preset", [](Model& m) {
        for (int k : {60, 61}) {
            m.keySettings[k].part = 1;
            m.keySettings[k].bpm = k == 60 ? 120 : 100;
            for (int s = 0; s < kStepCount; ++s) {
                m.keySettings[k].steps[ParamIndex(StepParam::StepOn)][s] = 1;
            }
        }
        m.partTable[1].triggerNote = 36;
    });
    std::string events = "0 90 3c 64\n0 90 3d 64\n95 fa\n";
    for (int n = 0; n < 60; ++n) {
        events += std::to_string(100 + 20 * n) + " f8\n";
    }
    WriteWholeFile(folder / "clock.txt", BytesOf(events));
    const ChildOutcome outcome =
        Cli({"render", (folder / "p.preset").string(), "--events", (folder / "clock.txt").string(),
             "--clock", "follow", "--send-clock", "--duration", "1300"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    std::vector<std::string> noteOns;
    std::vector<std::string> clockLines;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" 90 ") != std::string::npos) {
            noteOns.push_back(line.substr(0, line.find(' ')));
        } else if (line.find(" f") != std::string::npos) {
            clockLines.push_back(line);
        }
    }
    // Two keys: 60 every 120 ms from 100; 61 every 144 ms from 100.
    EXPECT_EQ(noteOns, (std::vector<std::string>{"100", "100", "220", "244", "340", "388", "460",
                                                 "532", "580", "676", "700", "820", "820", "940",
                                                 "964", "1060", "1108", "1180", "1252"}));
    ASSERT_EQ(clockLines.size(), 61u);  // Start and each pulse passed on as it came
    EXPECT_EQ(clockLines[0], "95 fa");
    EXPECT_EQ(clockLines[1], "100 f8");
    EXPECT_EQ(clockLines[60], "1280 f8");
}

// 4 s at 120 BPM, then 4 s at 60: a key at 120 BPM plays a step every 6 pulses, 48 in all,
// and never takes the slower pulses for lost ones.
TEST(RenderCommandTest, FollowsAClockThatSlowsDownWithTheStepsThatAreDue) {
    TempFolder folder;
    SavePreset(folder / "p.preset", [](Model& m) {
        m.keySettings[60].part = 1;
        m.keySettings[60].bpm = 120;
        for (int s = 0; s < kStepCount; ++s) {
            m.keySettings[60].steps[ParamIndex(StepParam::StepOn)][s] = 1;
        }
    });
    std::string events = "0 90 3c 64\n5 fa\n";
    double t = 10;
    std::vector<int64_t> due;
    for (int n = 0; n < 288; ++n) {
        const auto ms = static_cast<int64_t>(std::llround(t));
        events += std::to_string(ms) + " f8\n";
        if (n % 6 == 0) {
            due.push_back(ms);
        }
        t += n < 192 ? 2500.0 / 120 : 2500.0 / 60;
    }
    WriteWholeFile(folder / "drop.txt", BytesOf(events));
    const ChildOutcome outcome = Cli({"render", (folder / "p.preset").string(), "--events",
                                      (folder / "drop.txt").string(), "--clock", "follow"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    std::vector<int64_t> noteOns;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" 90 ") != std::string::npos) {
            noteOns.push_back(std::stoll(line.substr(0, line.find(' '))));
        }
    }
    EXPECT_EQ(noteOns, due);
}

struct RefusalCase {
    std::string name;
    std::function<std::vector<std::string>(const TempFolder&)> prepare;  // makes files, gives args
    int exitCode;
    std::string error;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// A refused command says why in one line and leaves no output file behind.
TEST_P(RefusalTest, SaysWhyInOneLineAndWritesNothing) {
    TempFolder folder;
    const fs::path preset = SavePreset(folder / "ok.preset");
    WriteWholeFile(folder / "ok.txt", BytesOf("0 90 01 64\n"));
    std::vector<std::string> args = GetParam().prepare(folder);
    const std::vector<std::string> before = folder.List();
    ExpectRefusal(Cli(args), GetParam().exitCode, GetParam().error);
    EXPECT_EQ(folder.List(), before);
}

std::vector<std::string> RenderArgs(const TempFolder& folder, const std::string& preset,
                                    std::vector<std::string> more) {
    std::vector<std::string> args = {"render", (folder / preset).string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string In(const TempFolder& folder, const std::string& name) {
    return (folder / name).string();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RefusalTest,
    ::testing::Values(
        RefusalCase{"MissingPreset",
                    [](const TempFolder& f) {
                        return RenderArgs(f, "none.preset", {"--events", In(f, "ok.txt")});
                    },
                    1, "none.preset': No such file or directory"},
        RefusalCase{"ShortPreset",
                    [](const TempFolder& f) {
                        WriteWholeFile(f / "short.preset", std::vector<uint8_t>(100));
                        return RenderArgs(f, "short.preset", {"--events", In(f, "ok.txt")});
                    },
                    1, "is not a preset file: it is 100 bytes long, a preset file 591,484 bytes"},
        RefusalCase{"BadEventLine",
                    [](const TempFolder& f) {
                        WriteWholeFile(f / "bad.txt", BytesOf("0 90 3c 64\n5 90 3c\n"));
                        return RenderArgs(f, "ok.preset",
                                          {"--events", In(f, "bad.txt"), "-o", In(f, "o.mid")});
                    },
                    1, "bad.txt: line 2: "},
        RefusalCase{"MalformedMidiFile",
                    [](const TempFolder& f) {
                        WriteWholeFile(f / "bad.mid", std::vector<uint8_t>{'M', 'T', 'h', 'd', 0xFF,
                                                                           0xFF, 0xFF, 0xFF, 0, 0});
                        return RenderArgs(
                            f, "ok.preset",
                            {"--performance", In(f, "bad.mid"), "-o", In(f, "o.mid")});
                    },
                    1, "bad.mid: "},
        RefusalCase{"EventDaysAway",
                    [](const TempFolder& f) {
                        WriteWholeFile(f / "far.txt",
                                       BytesOf("0 90 01 64\n100000000000 80 01 00\n"));
                        return RenderArgs(f, "ok.preset",
                                          {"--events", In(f, "far.txt"), "-o", In(f, "o.mid")});
                    },
                    1, "more than 24 hours: give --duration"},
        RefusalCase{
            "PresetModeTheEngineCannotPlay",
            [](const TempFolder& f) {
                SavePreset(f / "mode7.preset", [](Model& m) { m.patternSettings.patternMode = 7; });
                return RenderArgs(f, "mode7.preset", {"--events", In(f, "ok.txt")});
            },
            1, "the preset's pattern mode 7 is not one the engine plays: choose one with --mode"},
        RefusalCase{"StepsOutOfOrder",
                    [](const TempFolder& f) {
                        return RenderArgs(
                            f, "ok.preset",
                            {"--events", In(f, "ok.txt"), "--start-step", "9", "--end-step", "8"});
                    },
                    1, "steps 9 to 8 are not a range within 1 to 64"},
        RefusalCase{"OutputFolderMissing",
                    [](const TempFolder& f) {
                        return RenderArgs(f, "ok.preset",
                                          {"--events", In(f, "ok.txt"), "-o", In(f, "no/o.mid")});
                    },
                    1, "no/o.mid': No such file or directory"},
        RefusalCase{"OutputLinkIntoAMissingFolder",
                    [](const TempFolder& f) {
                        fs::create_symlink("no/o.mid", f / "link.mid");
                        return RenderArgs(f, "ok.preset",
                                          {"--events", In(f, "ok.txt"), "-o", In(f, "link.mid")});
                    },
                    1, "link.mid': it is a symbolic link to '"},
        RefusalCase{"NoPerformance",
                    [](const TempFolder& f) { return RenderArgs(f, "ok.preset", {}); }, 2,
                    "--performance or --events is required"},
        RefusalCase{"TwoPerformances",
                    [](const TempFolder& f) {
                        return RenderArgs(f, "ok.preset",
                                          {"--events", In(f, "ok.txt"), "--performance", "x.mid"});
                    },
                    2, "excludes"},
        RefusalCase{"UnknownMode",
                    [](const TempFolder& f) {
                        return RenderArgs(f, "ok.preset",
                                          {"--events", In(f, "ok.txt"), "--mode", "forever"});
                    },
                    2, "--mode"},
        RefusalCase{"ChannelOutOfRange",
                    [](const TempFolder& f) {
                        return RenderArgs(f, "ok.preset",
                                          {"--events", In(f, "ok.txt"), "--out-channel", "17"});
                    },
                    2, "--out-channel"},
        RefusalCase{"TempoWithoutInternal",
                    [](const TempFolder& f) {
                        return RenderArgs(f, "ok.preset",
                                          {"--events", In(f, "ok.txt"), "--clock", "follow",
                                           "--tempo", "100", "-o", In(f, "o.mid")});
                    },
                    1, "--tempo applies only with --clock internal"},
        RefusalCase{"TempoOutOfRange",
                    [](const TempFolder& f) {
                        return RenderArgs(f, "ok.preset",
                                          {"--events", In(f, "ok.txt"), "--clock", "internal",
                                           "--tempo", "300.1"});
                    },
                    1, "--tempo 300.1: the tempo is 20.0 to 300.0 BPM, in steps of 0.1"},
        RefusalCase{"TempoFinerThanATenth",
                    [](const TempFolder& f) {
                        return RenderArgs(f, "ok.preset",
                                          {"--events", In(f, "ok.txt"), "--clock", "internal",
                                           "--tempo", "120.05"});
                    },
                    1, "--tempo 120.05: the tempo is 20.0 to 300.0 BPM"},
        RefusalCase{
            "LaunchUnderFree",
            [](const TempFolder& f) {
                return RenderArgs(f, "ok.preset", {"--events", In(f, "ok.txt"), "--launch", "bar"});
            },
            1, "--launch applies only with --clock internal or follow"},
        RefusalCase{"UnknownLaunchGrid",
                    [](const TempFolder& f) {
                        return RenderArgs(f, "ok.preset",
                                          {"--events", In(f, "ok.txt"), "--clock", "internal",
                                           "--launch", "8th"});
                    },
                    1, "--launch 8th: the grid is pulse, 16th, beat or bar"},
        RefusalCase{"SendClockUnderFree",
                    [](const TempFolder& f) {
                        return std::vector<std::string>{
                            "play", In(f, "ok.preset"), "--in", "x", "--out", "y", "--send-clock"};
                    },
                    1, "--send-clock applies only with --clock internal or follow"},
        RefusalCase{"ClockSmoothingOutsideFollow",
                    [](const TempFolder& f) {
                        return RenderArgs(f, "ok.preset",
                                          {"--events", In(f, "ok.txt"), "--clock", "internal",
                                           "--clock-smoothing", "2"});
                    },
                    1, "--clock-smoothing applies only with --clock follow"},
        RefusalCase{"ClockSmoothingOutOfRange",
                    [](const TempFolder& f) {
                        return std::vector<std::string>{
                            "play",   In(f, "ok.preset"),  "--in", "x", "--out", "y", "--clock",
                            "follow", "--clock-smoothing", "1.5"};
                    },
                    1, "--clock-smoothing 1.5: the smoothing is 0 to 5 ms, in whole milliseconds"},
        RefusalCase{
            "UnknownClock",
            [](const TempFolder& f) {
                return RenderArgs(f, "ok.preset", {"--events", In(f, "ok.txt"), "--clock", "midi"});
            },
            2, "--clock"},
        RefusalCase{"SongPositionAbove7f",
                    [](const TempFolder& f) {
                        WriteWholeFile(f / "spp.txt", BytesOf("0 fc\n10 f2 00 80\n"));
                        return RenderArgs(f, "ok.preset",
                                          {"--events", In(f, "spp.txt"), "--clock", "follow"});
                    },
                    1, "spp.txt: line 2: data2 '80' is above 7f"},
        RefusalCase{"UnknownOption",
                    [](const TempFolder& f) {
                        return std::vector<std::string>{"dump", In(f, "ok.preset"), "--fast"};
                    },
                    2, "--fast"},
        RefusalCase{"MalformedJson",
                    [](const TempFolder& f) {
                        WriteWholeFile(f / "bad.json",
                                       BytesOf("{\n  \"patternMode\": 1,\n  oops\n}"));
                        return std::vector<std::string>{"build", In(f, "bad.json"), "-o",
                                                        In(f, "ok.preset")};
                    },
                    1, "bad.json: parse error at line 3, column 3"},
        RefusalCase{"JsonWithoutAField",
                    [](const TempFolder& f) {
                        json document = json::parse(Cli({"dump", In(f, "ok.preset")}).out);
                        document["keys"][5].erase("bpm");
                        WriteWholeFile(f / "bad.json", BytesOf(document.dump()));
                        return std::vector<std::string>{"build", In(f, "bad.json"), "-o",
                                                        In(f, "new.preset")};
                    },
                    1, "bad.json: keys[5].bpm: missing"}),
    [](const auto& info) { return info.param.name; });

// The device commands need the test switch; without it they use PortMidi.
TEST(RefusalWithVirtualDevicesTest, UnknownDevicesAreRefusedBeforeAnythingPlays) {
    TempFolder folder;
    const fs::path preset = SavePreset(folder / "ok.preset");
    const std::vector<std::string> env = {"KEYTRIG_CLI_TEST_MIDI=" + (folder / "rec.txt").string()};
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--in", "7", "--out", "1"}, "--in: there is no MIDI device 7"},
        {{"--in", "0", "--out", "in"}, "--out: no output device's name contains \"in\""},
        {{"--in", "virtual", "--out", "0"}, "--out: device 0 \"Virtual In\" is an input"},
    };
    for (const auto& [devices, error] : cases) {
        std::vector<std::string> args = {"play", preset.string()};
        args.insert(args.end(), devices.begin(), devices.end());
        ExpectRefusal(Cli(args, env), 1, error);
    }
}

// A write that fails part way (here at a file size limit, as on a full disk) leaves
// neither the output nor a temporary file.
TEST(RenderCommandTest, NoPartialOutputWhenTheDiskFills) {
    TempFolder folder;
    const fs::path preset = SavePreset(folder / "full.preset", [](Model& m) {
        for (int s = 0; s < kStepCount; ++s) {
            m.keySettings[1].steps[ParamIndex(StepParam::StepOn)][s] = 1;
        }
    });
    WriteWholeFile(folder / "in.txt", BytesOf("0 90 01 64\n"));
    const std::string command = "trap '' XFSZ; ulimit -f 8; exec '" + std::string(KEYTRIG_CLI) +
                                "' render '" + preset.string() + "' --events '" +
                                (folder / "in.txt").string() + "' --duration 60000 -o '" +
                                (folder / "out.mid").string() + "'";
    const ChildOutcome outcome = RunChild({"/bin/sh", "-c", command});
    ExpectRefusal(outcome, 1, "out.mid': File too large");
    EXPECT_EQ(folder.List(), (std::vector<std::string>{"full.preset", "in.txt"}));
}

// A stop signal in the middle of a long render -o: the old output stays, the temporary
// file goes, and the process ends by the signal.
class InterruptedRenderTest : public ::testing::TestWithParam<int> {};

TEST_P(InterruptedRenderTest, LeavesTheOldOutputAndNoTemporaryFile) {
    TempFolder folder;
    const fs::path preset = SavePreset(folder / "long.preset", [](Model& m) {
        for (int s = 0; s < kStepCount; ++s) {
            m.keySettings[1].steps[ParamIndex(StepParam::StepOn)][s] = 1;
        }
    });
    WriteWholeFile(folder / "in.txt", BytesOf("0 90 01 64\n"));
    const std::vector<uint8_t> old = BytesOf("the old output");
    WriteWholeFile(folder / "out.mid", old);
    ChildProcess child({KEYTRIG_CLI, "render", preset.string(), "--events",
                        (folder / "in.txt").string(), "--duration", "86400000", "-o",
                        (folder / "out.mid").string()});

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool temporarySeen = false;
    while (!temporarySeen && std::chrono::steady_clock::now() < deadline) {
        temporarySeen = folder.List().size() > 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(temporarySeen) << "no temporary file appeared";
    child.Signal(GetParam());

    EXPECT_EQ(child.Wait(), 128 + GetParam()) << child.err();
    EXPECT_EQ(folder.List(), (std::vector<std::string>{"in.txt", "long.preset", "out.mid"}));
    EXPECT_EQ(ReadWholeFile(folder / "out.mid"), old);
}

INSTANTIATE_TEST_SUITE_P(StopSignals, InterruptedRenderTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

std::vector<uint8_t> RandomWords(std::size_t bytes, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(bytes);
    for (uint8_t& byte : out) {
        byte = static_cast<uint8_t>(random());
    }
    return out;
}

// Values within the editors' ranges, as the Random Generator would leave them.
std::vector<uint8_t> RandomPlayablePreset(uint32_t seed) {
    std::mt19937 random(seed);
    auto image = std::make_unique<PresetImage>();
    auto draw = [&](int32_t high) { return static_cast<int32_t>(random() % (high + 1)); };
    image->patternMode = draw(2);
    image->startStep = draw(63);
    image->endStep = image->startStep + draw(63 - image->startStep);
    for (int32_t& flag : image->sendFlags) {
        flag = draw(1);
    }
    for (int32_t& note : image->triggerNote) {
        note = draw(127);
    }
    for (PresetKey& key : image->keys) {
        key.part = draw(10);
        key.bpm = 20 + draw(280);
        key.msPerStep = MsPerStepFromBpm(key.bpm);
        for (int p = 0; p < kStepParamCount; ++p) {
            for (int s = 0; s < kStepCount; ++s) {
                key.steps[p][s] = draw(kStepParams[static_cast<std::size_t>(p)].maxValue);
            }
        }
    }
    std::vector<uint8_t> bytes(kPresetBytes);
    EncodePreset(*image, PresetBytes(bytes.data(), kPresetBytes));
    return bytes;
}

TEST(PresetTextTest, DumpThenBuildGivesTheIdenticalBytes) {
    const std::pair<std::string, std::vector<uint8_t>> cases[] = {
        {"random playable preset", RandomPlayablePreset(3)},
        {"out-of-range values", RandomWords(kPresetBytes, 11)},
    };
    for (const auto& [name, bytes] : cases) {
        TempFolder folder;
        WriteWholeFile(folder / "in.preset", bytes);
        const ChildOutcome dumped = Cli({"dump", (folder / "in.preset").string()});
        ASSERT_EQ(dumped.exitCode, 0) << name << ": " << dumped.err;
        WriteWholeFile(folder / "in.json", BytesOf(dumped.out));
        const ChildOutcome built =
            Cli({"build", (folder / "in.json").string(), "-o", (folder / "out.preset").string()});
        ASSERT_EQ(built.exitCode, 0) << name << ": " << built.err;
        EXPECT_EQ(built.out + built.err, "");
        EXPECT_TRUE(ReadWholeFile(folder / "out.preset") == bytes) << name;
    }
}

TEST(PresetTextTest, ALongerFileDumpsItsFirstPresetAndAnEmptyOneTheDefaults) {
    TempFolder folder;
    std::vector<uint8_t> longer = RandomWords(kPresetBytes + 40, 5);
    WriteWholeFile(folder / "long.preset", longer);
    WriteWholeFile(folder / "empty.preset", std::vector<uint8_t>{});
    const fs::path defaults = SavePreset(folder / "defaults.preset");
    const ChildOutcome fromLonger = Cli({"dump", (folder / "long.preset").string()});
    longer.resize(kPresetBytes);
    WriteWholeFile(folder / "first.preset", longer);
    EXPECT_EQ(fromLonger.out, Cli({"dump", (folder / "first.preset").string()}).out);

    const ChildOutcome fromEmpty = Cli({"dump", (folder / "empty.preset").string()});
    EXPECT_EQ(fromEmpty.exitCode, 0);
    EXPECT_EQ(fromEmpty.out, Cli({"dump", defaults.string()}).out);
    EXPECT_NE(fromEmpty.err.find("is empty"), std::string::npos) << fromEmpty.err;
}

TEST(PresetTextTest, AFailedBuildLeavesTheOldPreset) {
    TempFolder folder;
    const fs::path preset = SavePreset(folder / "old.preset");
    const std::vector<uint8_t> old = ReadWholeFile(preset);
    json document = json::parse(Cli({"dump", preset.string()}).out);
    document["keys"][3]["steps"]["Pitch"][5] = 4294967296LL;
    WriteWholeFile(folder / "big.json", BytesOf(document.dump()));
    ExpectRefusal(Cli({"build", (folder / "big.json").string(), "-o", preset.string()}), 1,
                  "big.json: keys[3].steps.Pitch[5]: 4294967296 does not fit a signed 32-bit "
                  "integer");
    EXPECT_TRUE(ReadWholeFile(preset) == old);
    EXPECT_EQ(folder.List(), (std::vector<std::string>{"big.json", "old.preset"}));
}

// A FIFO with no writer, a folder or a device as the preset: every command refuses it with
// one line before it reads a byte (before, a FIFO hung the reader and /dev/zero loaded as
// an all-zero preset), and build leaves the folder in place.
TEST(PresetTextTest, EveryCommandRefusesAPresetThatIsNotARegularFile) {
    TempFolder folder;
    const fs::path json = folder / "in.json";
    const fs::path events = folder / "in.txt";
    ASSERT_EQ(Cli({"dump", SavePreset(folder / "p.preset").string()}).exitCode, 0);
    WriteWholeFile(json, BytesOf(Cli({"dump", (folder / "p.preset").string()}).out));
    WriteWholeFile(events, BytesOf("0 90 3c 64\n"));
    const fs::path fifo = folder / "fifo.preset";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path directory = folder / "folder.preset";
    fs::create_directory(directory);

    const struct {
        std::string kind;
        std::string path;
        std::string reason;
    } kinds[] = {
        {"fifo", fifo.string(), "not a regular file"},
        {"folder", directory.string(), "Is a directory"},
        {"device", "/dev/zero", "not a regular file"},
    };
    for (const auto& kind : kinds) {
        const std::vector<std::vector<std::string>> commands = {
            {"dump", kind.path},
            {"analyze", kind.path},
            {"analyze", "--json", kind.path},
            {"render", kind.path, "--events", events.string()},
            {"play", kind.path, "--in", "0", "--out", "1"},
        };
        for (const std::vector<std::string>& command : commands) {
            SCOPED_TRACE(kind.kind + " " + command[0]);
            ExpectRefusal(Cli(command), 1, "cannot read '" + kind.path + "': " + kind.reason);
        }
        // build -o writes into a FIFO or device (UnusualFileTest); a folder is refused.
        if (kind.kind == "folder") {
            SCOPED_TRACE(kind.kind + " build");
            ExpectRefusal(Cli({"build", json.string(), "-o", kind.path}), 1, kind.reason);
        }
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(directory));
}

// Unusual files as -o and as input. An existing FIFO or character device given as -o is
// written into, never replaced by a regular file (before, -o /dev/full as root replaced the
// system's /dev/full); a folder or block device is refused. An input that is no regular
// file (a FIFO without a writer once hung render and build) ends at once with one line.
enum class Node { FifoWithReader, FifoWithoutWriter, NullDevice, FullDevice, BlockDevice, Folder };

struct UnusualFileCase {
    std::string name;
    std::vector<std::string> command;  // "NODE" stands for the unusual file
    Node node;
    int exitCode;
    std::string error;         // part of the one line, for a refusal
    std::string readFromFifo;  // what a reader of the FIFO gets: "midi", "preset" or ""
};

void PrintTo(const UnusualFileCase& c, std::ostream* out) {
    *out << c.name;
}

class UnusualFileTest : public ::testing::TestWithParam<UnusualFileCase> {};

TEST_P(UnusualFileTest, IsWrittenIntoOrRefusedAndStaysWhatItWas) {
    const UnusualFileCase& c = GetParam();
    const bool device =
        c.node == Node::NullDevice || c.node == Node::FullDevice || c.node == Node::BlockDevice;
    if (device && geteuid() != 0) {
        GTEST_SKIP() << "mknod needs root";
    }
    TempFolder folder;
    SavePreset(folder / "p.preset");
    WriteWholeFile(folder / "in.txt", BytesOf("0 90 01 64\n"));
    WriteWholeFile(folder / "in.json", BytesOf(Cli({"dump", In(folder, "p.preset")}).out));
    const fs::path node = folder / "node";
    switch (c.node) {
        case Node::FifoWithReader:
        case Node::FifoWithoutWriter:
            ASSERT_EQ(mkfifo(node.c_str(), 0600), 0);
            break;
        case Node::NullDevice:
            ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
            break;
        case Node::FullDevice:
            ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
            break;
        case Node::BlockDevice:
            ASSERT_EQ(mknod(node.c_str(), S_IFBLK | 0600, makedev(7, 250)), 0);
            break;
        case Node::Folder:
            fs::create_directory(node);
            break;
    }
    struct stat before;
    ASSERT_EQ(lstat(node.c_str(), &before), 0);
    const std::vector<std::string> filesBefore = folder.List();

    std::string fromFifo;
    std::thread reader;
    if (c.node == Node::FifoWithReader) {
        reader = std::thread([&] {
            const int fd = open(node.c_str(), O_RDONLY);
            char chunk[4096];
            for (ssize_t got; fd >= 0 && (got = read(fd, chunk, sizeof chunk)) > 0;) {
                fromFifo.append(chunk, static_cast<std::size_t>(got));
            }
            close(fd);
        });
    }
    std::vector<std::string> args = {KEYTRIG_CLI, c.command[0]};
    for (std::size_t i = 1; i < c.command.size(); ++i) {
        const std::string& word = c.command[i];
        args.push_back(word == "NODE" ? node.string() : word[0] == '-' ? word : In(folder, word));
    }
    ChildProcess child(args);
    const int exitCode = child.Wait(std::chrono::seconds(20));
    if (reader.joinable()) {
        // A reader still waiting for a writer sees the end of the file at once.
        const int unblock = open(node.c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0) {
            close(unblock);
        }
        reader.join();
    }

    if (c.exitCode == 0) {
        EXPECT_EQ(exitCode, 0) << child.err();
        EXPECT_EQ(child.err(), "");
    } else {
        ExpectRefusal({exitCode, child.out(), child.err()}, c.exitCode, c.error);
    }
    struct stat after;
    ASSERT_EQ(lstat(node.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "the node stays what it was";
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(folder.List(), filesBefore) << "no output and no temporary file beside it";
    if (c.readFromFifo == "midi") {
        EXPECT_EQ(fromFifo.substr(0, 4), "MThd");
        EXPECT_EQ(fromFifo.substr(fromFifo.size() - 3), std::string("\xFF\x2F\x00", 3));
    } else if (c.readFromFifo == "preset") {
        EXPECT_EQ(fromFifo.size(), kPresetBytes);
        EXPECT_TRUE(std::vector<uint8_t>(fromFifo.begin(), fromFifo.end()) ==
                    ReadWholeFile(folder / "p.preset"));
    } else {
        EXPECT_EQ(fromFifo, "") << "nothing reaches the FIFO from a refused command";
    }
}

// "NODE" is the unusual file; other words that do not start with "-" name files in the
// folder: p.preset, in.txt (event text), in.json (the dump of p.preset), out.preset.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UnusualFileTest,
    ::testing::Values(UnusualFileCase{"RenderIntoAFifo",
                                      {"render", "p.preset", "--events", "in.txt", "-o", "NODE"},
                                      Node::FifoWithReader,
                                      0,
                                      "",
                                      "midi"},
                      UnusualFileCase{"BuildIntoAFifo",
                                      {"build", "in.json", "-o", "NODE"},
                                      Node::FifoWithReader,
                                      0,
                                      "",
                                      "preset"},
                      UnusualFileCase{"RenderIntoANullDevice",
                                      {"render", "p.preset", "--events", "in.txt", "-o", "NODE"},
                                      Node::NullDevice,
                                      0,
                                      "",
                                      ""},
                      UnusualFileCase{"BuildIntoANullDevice",
                                      {"build", "in.json", "-o", "NODE"},
                                      Node::NullDevice,
                                      0,
                                      "",
                                      ""},
                      UnusualFileCase{"RenderIntoAFullDevice",
                                      {"render", "p.preset", "--events", "in.txt", "-o", "NODE"},
                                      Node::FullDevice,
                                      1,
                                      "node': No space left on device",
                                      ""},
                      UnusualFileCase{"BuildIntoABlockDevice",
                                      {"build", "in.json", "-o", "NODE"},
                                      Node::BlockDevice,
                                      1,
                                      "not a regular file, FIFO or character device",
                                      ""},
                      UnusualFileCase{"RenderIntoAFolder",
                                      {"render", "p.preset", "--events", "in.txt", "-o", "NODE"},
                                      Node::Folder,
                                      1,
                                      "node': Is a directory",
                                      ""},
                      UnusualFileCase{"EventsFromAFifo",
                                      {"render", "p.preset", "--events", "NODE"},
                                      Node::FifoWithoutWriter,
                                      1,
                                      "cannot read '",
                                      ""},
                      UnusualFileCase{"PerformanceFromAFifo",
                                      {"render", "p.preset", "--performance", "NODE"},
                                      Node::FifoWithoutWriter,
                                      1,
                                      "node': not a regular file",
                                      ""},
                      UnusualFileCase{"JsonFromAFifo",
                                      {"build", "NODE", "-o", "out.preset"},
                                      Node::FifoWithoutWriter,
                                      1,
                                      "node': not a regular file",
                                      ""},
                      UnusualFileCase{"EventsFromADevice",
                                      {"render", "p.preset", "--events", "NODE"},
                                      Node::NullDevice,
                                      1,
                                      "node': not a regular file",
                                      ""},
                      UnusualFileCase{"JsonFromAFolder",
                                      {"build", "NODE", "-o", "out.preset"},
                                      Node::Folder,
                                      1,
                                      "node': Is a directory",
                                      ""}),
    [](const auto& info) { return info.param.name; });

// The machine's own /dev/null as -o: written into, never replaced.
TEST(UnusualFileTest, DevNullStaysTheDevice) {
    TempFolder folder;
    SavePreset(folder / "p.preset");
    WriteWholeFile(folder / "in.txt", BytesOf("0 90 01 64\n"));
    const ChildOutcome outcome = Cli(
        {"render", In(folder, "p.preset"), "--events", In(folder, "in.txt"), "-o", "/dev/null"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// -o /dev/stdout while standard output is a pipe: the link leads to the pipe ("pipe:[N]",
// no file's name), which is written into, as `render | other-program` expects.
TEST(UnusualFileTest, DevStdoutIntoAPipeIsWrittenInto) {
    TempFolder folder;
    SavePreset(folder / "p.preset");
    WriteWholeFile(folder / "in.txt", BytesOf("0 90 01 64\n"));
    const ChildOutcome outcome = Cli({"render", In(folder, "p.preset"), "--events",
                                      In(folder, "in.txt"), "-o", "/dev/stdout"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out.substr(0, 4), "MThd") << "the MIDI file, on standard output";
}

// The spool that output into a device is gathered in lives in $TMPDIR: a problem there is
// said to be its own, not the device's.
TEST(UnusualFileTest, ASpoolFolderProblemNamesTmpdir) {
    TempFolder folder;
    SavePreset(folder / "p.preset");
    WriteWholeFile(folder / "in.txt", BytesOf("0 90 01 64\n"));
    WriteWholeFile(folder / "in.json", BytesOf(Cli({"dump", In(folder, "p.preset")}).out));
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"render", In(folder, "p.preset"), "--events",
                                   In(folder, "in.txt"), "-o", "/dev/null"},
          std::vector<std::string>{"build", In(folder, "in.json"), "-o", "/dev/null"}}) {
        const ChildOutcome outcome = Cli(command, {"TMPDIR=/nonexistent"});
        ExpectRefusal(outcome, 1,
                      "/dev/null" + std::string(command[0] == "render" ? "'" : "\"") +
                          ": no spool file can be made in $TMPDIR (/nonexistent): No such file "
                          "or directory");
    }
}

// -o onto a symbolic link whose target does not exist yet creates the target, as `cat >
// link` does, and the link stays a link.
TEST(OutputThroughALinkTest, CreatesTheLinksTarget) {
    TempFolder folder;
    SavePreset(folder / "p.preset");
    WriteWholeFile(folder / "in.txt", BytesOf("0 90 01 64\n"));
    WriteWholeFile(folder / "in.json", BytesOf(Cli({"dump", In(folder, "p.preset")}).out));
    fs::create_directory(folder / "links");
    fs::create_symlink("../out.mid", folder / "links/take.mid");
    fs::create_symlink("../out.preset", folder / "links/built.preset");
    const ChildOutcome render = Cli({"render", In(folder, "p.preset"), "--events",
                                     In(folder, "in.txt"), "-o", In(folder, "links/take.mid")});
    EXPECT_EQ(render.exitCode, 0) << render.err;
    const ChildOutcome build =
        Cli({"build", In(folder, "in.json"), "-o", In(folder, "links/built.preset")});
    EXPECT_EQ(build.exitCode, 0) << build.err;
    EXPECT_TRUE(fs::is_symlink(folder / "links/take.mid"));
    EXPECT_TRUE(fs::is_symlink(folder / "links/built.preset"));
    const std::vector<uint8_t> midi = ReadWholeFile(folder / "out.mid");
    EXPECT_EQ(std::string(midi.begin(), midi.begin() + std::min<std::size_t>(4, midi.size())),
              "MThd");
    EXPECT_TRUE(ReadWholeFile(folder / "out.preset") == ReadWholeFile(folder / "p.preset"));
    EXPECT_EQ(folder.List(), (std::vector<std::string>{"in.json", "in.txt", "links", "out.mid",
                                                       "out.preset", "p.preset"}));
}

struct AnalyzeCase {
    std::string name;
    std::function<void(Model&)> change;
    std::function<void(const json&)> check;
};

void PrintTo(const AnalyzeCase& c, std::ostream* out) {
    *out << c.name;
}

class AnalyzeTest : public ::testing::TestWithParam<AnalyzeCase> {};

TEST_P(AnalyzeTest, CountsWhatTheEngineSends) {
    TempFolder folder;
    const fs::path preset = SavePreset(folder / "p.preset", GetParam().change);
    const ChildOutcome outcome = Cli({"analyze", preset.string(), "--json"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    GetParam().check(json::parse(outcome.out));
}

// The steady state of the default pattern: the preamble and the notes, under the same
// field names as the report without the option.
TEST(AnalyzeChangedOnlyTest, CostsThePatternsSecondPassInTheSameFields) {
    TempFolder folder;
    const fs::path preset = SavePreset(folder / "p.preset", {});
    const ChildOutcome lean = Cli({"analyze", preset.string(), "--json", "--changed-only"});
    ASSERT_EQ(lean.exitCode, 0) << lean.err;
    const json leanReport = json::parse(lean.out);
    const json everyReport = json::parse(Cli({"analyze", preset.string(), "--json"}).out);
    const json& part1 = leanReport["keys"][1];
    EXPECT_EQ(part1["bytes"], 24);
    EXPECT_EQ(part1["messages"], 8);
    EXPECT_EQ(part1["fits"], true);
    EXPECT_EQ(leanReport["worstBurst"]["overflowsBuffer"], false);
    const auto fieldNames = [](const json& object) {
        std::vector<std::string> names;
        for (const auto& [name, value] : object.items()) {
            names.push_back(name);
        }
        return names;
    };
    EXPECT_EQ(fieldNames(leanReport), fieldNames(everyReport));
    EXPECT_EQ(fieldNames(part1), fieldNames(everyReport["keys"][1]));
}

void EveryStep(Model& m, const std::function<void(KeySetting&, int)>& set) {
    for (KeySetting& key : m.keySettings) {
        for (int s = 0; s < kStepCount; ++s) {
            set(key, s);
        }
    }
}

// Messages of one step: the preamble's two writes, the parameter writes, the notes.
constexpr int Messages(int writes, int notes) {
    return 3 * (2 + writes) + notes;
}

INSTANTIATE_TEST_SUITE_P(
    Presets, AnalyzeTest,
    ::testing::Values(
        // Step 1 of every key: 14 writes and two notes for a part, 13 and a note-on for
        // Audio In (no Pitch).
        AnalyzeCase{"Defaults",
                    {},
                    [](const json& r) {
                        EXPECT_EQ(r["steps"], json({{"first", 1}, {"last", 64}}));
                        const json& part1 = r["keys"][1];
                        EXPECT_EQ(part1["partName"], "Part 1");
                        EXPECT_EQ(part1["heaviestStep"], 1);
                        EXPECT_EQ(part1["messages"], Messages(14, 2));
                        EXPECT_EQ(part1["bytes"], 150);
                        EXPECT_EQ(part1["runningStatusBytes"], 3 + 47 * 2 + 3 + 3);
                        EXPECT_EQ(part1["wireMs"], 48.0);
                        EXPECT_EQ(part1["shareOfStep"], 0.32);
                        EXPECT_EQ(part1["fits"], true);
                        EXPECT_EQ(r["keys"][11]["messages"], Messages(13, 1));
                        EXPECT_EQ(r["keysThatDoNotFit"], json::array());
                        EXPECT_EQ(r["worstBurst"]["messages"],
                                  12 * Messages(13, 1) + 116 * Messages(14, 2));
                        EXPECT_EQ(r["worstBurst"]["overflowsBuffer"], true);
                    }},
        AnalyzeCase{"EveryFlagAndEffectSendAt300Bpm",
                    [](Model& m) {
                        for (KeySetting& key : m.keySettings) {
                            PlayEveryStepAt300Bpm(key);
                        }
                    },
                    [](const json& r) {
                        EXPECT_EQ(r["keys"][2]["messages"], Messages(17, 2));  // 59
                        EXPECT_EQ(r["keys"][2]["wireMs"], 56.64);
                        EXPECT_EQ(r["keys"][2]["fits"], false);
                        EXPECT_EQ(r["keys"][0]["heaviestStep"], 1) << "Audio In's note goes once";
                        EXPECT_EQ(r["keys"][0]["messages"], Messages(16, 1));
                        EXPECT_EQ(r["keysThatDoNotFit"].size(), 128u);
                        EXPECT_EQ(r["worstBurst"]["bytes"],
                                  3 * (12 * Messages(16, 1) + 116 * Messages(17, 2)));
                    }},
        AnalyzeCase{"AllStepsOff",
                    [](Model& m) {
                        EveryStep(m, [](KeySetting& key, int s) {
                            key.steps[ParamIndex(StepParam::StepOn)][s] = 0;
                        });
                    },
                    [](const json& r) {
                        EXPECT_EQ(r["keys"][4]["heaviestStep"], nullptr);
                        EXPECT_EQ(r["keys"][4]["messages"], 0);
                        EXPECT_EQ(r["keys"][4]["fits"], true);
                        EXPECT_EQ(r["worstBurst"]["bytes"], 0);
                        EXPECT_EQ(r["worstBurst"]["overflowsBuffer"], false);
                    }},
        // Steps 1 and 2 of Audio In on, step 2 with the effect writes: step 2 sends 16
        // writes and no note, as the note of step 1 still sounds; without that rule it
        // would send 55 messages.
        AnalyzeCase{"AudioInOnStepsSendTheNoteOnce",
                    [](Model& m) {
                        m.keySettings[0].steps[ParamIndex(StepParam::StepOn)][1] = 1;
                        m.keySettings[0].steps[ParamIndex(StepParam::EffectSend)][1] = 1;
                    },
                    [](const json& r) {
                        EXPECT_EQ(r["keys"][0]["heaviestStep"], 2);
                        EXPECT_EQ(r["keys"][0]["messages"], Messages(16, 0));
                    }}),
    [](const auto& info) { return info.param.name; });

TEST(AnalyzeTextTest, AlignedColumnsAndASummary) {
    TempFolder folder;
    const fs::path preset = SavePreset(folder / "p.preset", [](Model& m) {
        m.keySettings[3].bpm = 300;
        m.keySettings[3].msPerStep = 40;
        m.keySettings[5].part = 57;
    });
    const ChildOutcome outcome = Cli({"analyze", preset.string()});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    for (const std::string& line :
         {std::string("Wire load on a 5-pin MIDI cable (3,125 bytes a second, 320 µs a "
                      "byte), steps 1 to 64.\n"),
          std::string("\nkey  part       bpm  ms/step  step  messages  bytes  wire ms    share"
                      "  rs bytes  rs wire ms  rs share  fits\n"
                      "  0  Audio In   100      150     1        46    138    44.16   29.4 %"
                      "        94       30.08    20.1 %   yes\n"
                      "  1  Part 1     100      150     1        50    150    48.00   32.0 %"
                      "       103       32.96    22.0 %   yes\n"),
          std::string("\n  3  Part 3     300       40     1        50    150    48.00  120.0 %"
                      "       103       32.96    82.4 %    NO\n"),
          std::string("\n  5  none (57)  100      150     1         6     18     5.76    3.8 %"
                      "        13        4.16     2.8 %   yes\n"),
          std::string(
              "\nKeys whose heaviest step does not fit its step length on the cable "
              "(their steps drift behind and smear): 1 key: 3.\n"
              "Worst tick, every key due at once: 6,308 messages, 18,924 bytes (12,985 with "
              "running status), 6,055.68 ms on the cable (4,155.20 ms with running "
              "status).\n"),
          std::string("\nIt overflows the 4,096-byte output buffer of the ALSA MIDI bridge by "
                      "14,828 bytes, which are dropped without an error.\n")}) {
        EXPECT_NE(outcome.out.find(line), std::string::npos) << line << "\n---\n" << outcome.out;
    }
}

TEST(DevicesCommandTest, ListsTheDevicesTheMenusWouldShow) {
    TempFolder folder;
    const ChildOutcome outcome =
        Cli({"devices"}, {"KEYTRIG_CLI_TEST_MIDI=" + (folder / "rec.txt").string()});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, " 0  in   Virtual In\n 1  out  Virtual Out\n");
}

TEST(DevicesCommandTest, WithNoDeviceSaysWhetherTheAlsaSequencerIsMissing) {
    const ChildOutcome outcome = Cli({"devices"}, {"KEYTRIG_CLI_TEST_MIDI="});
    if (outcome.out != "") {
        GTEST_SKIP() << "this machine has MIDI devices";
    }
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("keytrig-cli: " + NoDevicesMessage() + "\n"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("ALSA sequencer is not there") != std::string::npos,
              !AlsaSequencerPresent())
        << outcome.err;
    EXPECT_EQ(outcome.err.find("ALSA lib"), std::string::npos)
        << "alsa-lib's raw messages go through the program: " << outcome.err;
    EXPECT_EQ(outcome.err.find("keytrig-cli: "), outcome.err.rfind("keytrig-cli: ")) << "said once";
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Every help starts with its usage, wraps at $COLUMNS, else (a pipe) at 80 columns, and
// puts its notes after the options.
TEST(HelpTest, EveryHelpStartsWithUsageAndWrapsAtTheWidth) {
    for (const std::string command :
         {"", "devices", "play", "render", "dump", "build", "analyze"}) {
        std::vector<std::string> args = {"--help"};
        if (!command.empty()) {
            args.insert(args.begin(), command);
        }
        for (const std::size_t width : {std::size_t{80}, std::size_t{60}}) {
            const ChildOutcome outcome =
                Cli(args, {width == 80 ? "COLUMNS=" : "COLUMNS=" + std::to_string(width)});
            EXPECT_EQ(outcome.exitCode, 0) << command;
            const std::string usage = "Usage: keytrig-cli" + (command.empty() ? "" : " " + command);
            EXPECT_EQ(outcome.out.rfind(usage + " ", 0), 0u) << outcome.out;
            std::size_t longest = 0;
            for (const std::string& line : LinesOf(outcome.out)) {
                EXPECT_LE(line.size(), width) << command << ": " << line;
                longest = std::max(longest, line.size());
            }
            EXPECT_GT(longest, width - 20) << command << ": the width is used";
            const std::size_t notes = outcome.out.find("\nNotes:\n");
            if (notes != std::string::npos) {
                EXPECT_LT(outcome.out.find("\nOptions:\n"), notes) << outcome.out;
            }
        }
    }
}

// On a terminal, without $COLUMNS, the help wraps at the terminal's own width.
TEST(HelpTest, WrapsAtTheTerminalsWidth) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 50;
    std::vector<char*> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).rfind("COLUMNS=", 0) != 0) {
            env.push_back(*entry);
        }
    }
    env.push_back(nullptr);
    char* const args[] = {const_cast<char*>(KEYTRIG_CLI), const_cast<char*>("render"),
                          const_cast<char*>("--help"), nullptr};
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execve(KEYTRIG_CLI, args, env.data());
        _exit(127);
    }
    std::string out;
    char chunk[4096];
    for (ssize_t got; (got = read(terminal, chunk, sizeof chunk)) > 0;) {
        out.append(chunk, static_cast<std::size_t>(got));
    }
    close(terminal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    std::size_t longest = 0;
    for (const std::string& line : LinesOf(out)) {
        EXPECT_LE(line.size(), 50u) << line;
        longest = std::max(longest, line.size());
    }
    EXPECT_GT(longest, 40u) << out;
}

// Event text is read and written with its bytes in hexadecimal, and the help says so.
TEST(HelpTest, SaysThatEventTextBytesAreHexadecimal) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"render", "--help"}}) {
        const ChildOutcome outcome = Cli(args);
        EXPECT_NE(outcome.out.find("bytes in hexadecimal"), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.find("0 90 3c 64"), std::string::npos) << outcome.out;
    }
    const ChildOutcome render = Cli({"render", "--help"});
    EXPECT_NE(render.out.find("\nNotes:\n"), std::string::npos) << render.out;
}

// A command line that names no command says what it got instead.
TEST(HelpTest, AnUnknownCommandIsNamed) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"frobnicate", "--in", "1"}, "unknown command 'frobnicate'"},
        {{"--", "frobnicate"}, "unknown command 'frobnicate'"},
        {{"--fast"}, "unknown option '--fast'"},
        {{}, "a command is required"},
    };
    for (const auto& [args, said] : cases) {
        const ChildOutcome outcome = Cli(args);
        ExpectRefusal(outcome, 2, said);
        EXPECT_EQ(outcome.err, "keytrig-cli: " + said + " (keytrig-cli --help lists them)\n");
    }
}

TEST(HelpTest, VersionIsTheProjectVersion) {
    const ChildOutcome outcome = Cli({"--version"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, std::string("keytrig-cli ") + kKeytrigVersion + "\n");
}

}  // namespace

}  // namespace keytrig::test
