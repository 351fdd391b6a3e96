/*
 * Checks what the process prints and which code it exits with when a MIDI call fails or a fatal
 * message is raised. Failures of PortMidi calls exit with 255, FailWithMessage with 1. Each fatal
 * call runs in a death test's child process, and StdoutToStderr is called there because death
 * tests match only stderr.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <portmidi.h>

#include "DeathOutput.h"
#include "EngineFixture.h"
#include "keytrig/midi/port/MidiSystem.h"
#include "keytrig/midi/portmidi/PmChecks.h"
#include "keytrig/midi/virtual/VirtualPorts.h"

namespace keytrig::test {

using namespace midi;

namespace {

using Call = VirtualPorts::Call;

struct FailureCase {
    std::string name;
    Call call;
    PmError error;
    std::string expectedOutput;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class FailurePathTest : public EngineFixture, public ::testing::WithParamInterface<FailureCase> {};

// A key down makes the tick poll, read and then write its first step.
TEST_P(FailurePathTest, TickEndsTheProcessWithTheMessage) {
    const FailureCase& c = GetParam();
    // Set for every case, but only the pmHostError cases may print it; the plain errors print
    // PortMidi's own text.
    backend->SetHostErrorText("sequencer port vanished");
    KeyDown(1);
    backend->FailCall(c.call, c.error, c.call == Call::Write ? 4 : 0);
    EXPECT_EXIT(
        {
            StdoutToStderr();
            Tick();
        },
        ::testing::ExitedWithCode(255), Exactly(c.expectedOutput));
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Checks, FailurePathTest,
    ::testing::Values(FailureCase{"WritePlainError", Call::Write, pmBadPtr,
                                  PortMidiFailure(pmBadPtr)},
                      FailureCase{"WriteHostError", Call::Write, pmHostError,
                                  "sequencer port vanished\ntype any key...\n"},
                      FailureCase{"PollPlainError", Call::Poll, pmInternalError,
                                  PortMidiFailure(pmInternalError)},
                      FailureCase{"PollHostError", Call::Poll, pmHostError,
                                  "sequencer port vanished\ntype any key...\n"}),
    [](const auto& info) { return info.param.name; });

TEST(FailureTest, FailWithMessageExitsWithCode1) {
    EXPECT_EXIT(
        {
            StdoutToStderr();
            FailWithMessage("Pm_Dequeue produced unexpected result.");
        },
        ::testing::ExitedWithCode(1), Exactly("Pm_Dequeue produced unexpected result.\n"));
}

// Used as a printf format, this text would read arguments that were not passed, and %n would write
// through one. It must come out character for character.
TEST(FailureTest, TextsFromPortMidiAreNotUsedAsAFormat) {
    EXPECT_EXIT(
        {
            StdoutToStderr();
            CheckPmStream(pmHostError, "100%s%n%d");
        },
        ::testing::ExitedWithCode(255), Exactly("100%s%n%d\ntype any key...\n"));
}

void ReportToStderr(const std::string& message) {
    // No newline is added, because the message already ends with one.
    std::fprintf(stderr, "[observed] %s", message.c_str());
}

TEST(FailureTest, ObserverSeesTheMessageBeforeTheProcessEnds) {
    EXPECT_EXIT(
        {
            SetFatalErrorObserver(&ReportToStderr);
            CheckPm(pmInsufficientMemory);
        },
        ::testing::ExitedWithCode(255),
        Exactly(std::string("[observed] PortMidi call failed...\n") +
                Pm_GetErrorText(pmInsufficientMemory) + "\n"));
}

// Has no expectations: a check that took one of these results for an error would end the test
// program. The null text is fine as there is no error to print.
TEST(FailureTest, NonNegativeResultsPass) {
    CheckPm(pmNoError);
    CheckPm(pmGotData);
    CheckPmStream(pmNoError, nullptr);
}

}  // namespace

}  // namespace keytrig::test
