// keytrig-cli play as a child process on the test switch's virtual devices, with the real
// engine's timer.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ExpectedSteps.h"
#include "IndependentMidiReader.h"
#include "SavedPreset.h"
#include "TempFolder.h"

namespace keytrig::test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kKey1Plays =
    "Key Number   1  (Note C#0)   :::   Sending a Pattern That Plays Part 1 at 100 BPM\n";
constexpr const char* kKey1Stops = "Key Number   1  (Note C#0)   :::   Stopped\n";

class PlayCommandTest : public ::testing::TestWithParam<int> {};

// Started, a fed note plays key 1's first step on the output, the key's start and stop
// are worded as the status view words them, and the signal stops the engine: exit 0,
// nothing sent at shutdown, and the meter's closing line.
TEST_P(PlayCommandTest, PlaysFedNotesAndStopsCleanlyOnTheSignal) {
    TempFolder folder;
    SavePreset(folder / "p.preset");
    const fs::path recording = folder / "sent.txt";
    ChildProcess child({KEYTRIG_CLI, "play", (folder / "p.preset").string(), "--in", "0", "--out",
                        "virtual out", "--stats"},
                       {"KEYTRIG_CLI_TEST_MIDI=" + recording.string()});

    child.Write("0 90 01 64\n");
    ASSERT_TRUE(child.WaitForOutput(kKey1Plays)) << child.out() << child.err();
    child.Write("# key up\n0 80 01 00\n");
    ASSERT_TRUE(child.WaitForOutput(kKey1Stops)) << child.out() << child.err();
    child.Signal(GetParam());
    ASSERT_EQ(child.Wait(), 0) << child.err();

    EXPECT_EQ(child.out().find(kKey1Plays), 0u) << child.out();
    const std::string last =
        child.out().substr(child.out().rfind('\n', child.out().size() - 2) + 1);
    EXPECT_EQ(last.rfind("ticks ", 0), 0u) << last;
    EXPECT_NE(last.find("messages 50  steps left out 0  notes left out 0  periods lost 0  steps in lost periods 0  timer engine clock, "),
              std::string::npos)
        << last;
    EXPECT_EQ(child.err().rfind("keytrig-cli: playing '" + (folder / "p.preset").string() +
                                    "' from \"Virtual In\" (channel 1) to \"Virtual Out\" "
                                    "(channel 1); Ctrl+C stops\nkeytrig-cli: timer: engine clock, ",
                                0),
              0u)
        << child.err();

    const std::vector<uint8_t> bytes = ReadWholeFile(recording);
    EXPECT_EQ(MessagesOf(ParseTextLines(std::string(bytes.begin(), bytes.end()))),
              PlayedDefaultStep(1))
        << "one step, and nothing at shutdown";
}

struct TimerChoice {
    const char* name;
    const char* value;  // of KEYTRIG_TIMER
    int exitCode;
    const char* expected;  // in standard error, or on standard output for a failure
};

class PlayTimerTest : public ::testing::TestWithParam<TimerChoice> {};

// The timer is said once at the start; a value that names no timer ends play at once.
TEST_P(PlayTimerTest, SaysWhichTimerRunsOrRefusesAnUnknownOne) {
    const TimerChoice& c = GetParam();
    TempFolder folder;
    SavePreset(folder / "p.preset");
    ChildProcess child(
        {KEYTRIG_CLI, "play", (folder / "p.preset").string(), "--in", "0", "--out", "virtual out"},
        {"KEYTRIG_CLI_TEST_MIDI=" + (folder / "sent.txt").string(),
         std::string("KEYTRIG_TIMER=") + c.value});
    if (c.exitCode == 0) {
        ASSERT_TRUE(child.WaitForError(c.expected)) << child.err();
        child.Signal(SIGTERM);
        EXPECT_EQ(child.Wait(), 0) << child.err();
    } else {
        EXPECT_EQ(child.Wait(), c.exitCode);
        EXPECT_NE(child.out().find(c.expected), std::string::npos) << child.out();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, PlayTimerTest,
    ::testing::Values(TimerChoice{"PortTime", "porttime", 0,
                                  "keytrig-cli: timer: PortTime timer, normal priority\n"},
                      TimerChoice{"Engine", "engine", 0, "keytrig-cli: timer: engine clock, "},
                      TimerChoice{
                          "Unknown", "fast", 1,
                          "KEYTRIG_TIMER must be \"engine\" or \"porttime\", not \"fast\".\n"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Signals, PlayCommandTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "Term" : "Int"; });

}  // namespace

}  // namespace keytrig::test
