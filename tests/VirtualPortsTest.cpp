/*
 * Exercises the in-memory MIDI ports that stand in for PortMidi devices: opening and closing,
 * feeding an input, recording an output and injecting failures. The test acts as the outside world
 * through Feed, Written and FailCall, while the streams it opens are used as a program would use
 * them. A failed call ends the process, so such cases run as death tests in a child process and
 * leave the fixture's ports unchanged.
 */
#include <gtest/gtest.h>

#include <portmidi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeathOutput.h"
#include "keytrig/midi/virtual/VirtualPorts.h"

namespace keytrig::test {

using namespace midi;

namespace {

using Call = VirtualPorts::Call;

class VirtualPortsTest : public ::testing::Test {
  protected:
    // A device's id is its position in the list that ports is built from, so these two must follow
    // that order.
    static constexpr int kIn = 0;
    static constexpr int kOut = 1;

    std::unique_ptr<MidiInput> OpenIn(int32_t bufferSize = 0) {
        return ports.OpenInput(ports.Info(kIn), {bufferSize, false});
    }
    std::unique_ptr<MidiOutput> OpenOut() { return ports.OpenOutput(ports.Info(kOut)); }

    // The output's record holds 4 messages, which the room and drop counts in the tests below rely
    // on.
    VirtualPorts ports{{{"In", true}, {"Out", false}}, 4};
};

TEST_F(VirtualPortsTest, DevicesAndStreamsBehaveLikePortMidis) {
    const std::vector<DeviceInfo> devices = ports.Devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0], (DeviceInfo{0, true, "In", PortBackend::Virtual}));
    EXPECT_EQ(devices[1], (DeviceInfo{1, false, "Out", PortBackend::Virtual}));
    EXPECT_EQ(ports.Info(2).id, -1) << "no such device";

    std::unique_ptr<MidiInput> in = OpenIn();
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(ports.IsOpen(kIn));
    // The expected text is matched against stderr alone, so the child first sends its stdout
    // there.
    EXPECT_EXIT(
        {
            StdoutToStderr();
            OpenIn();
        },
        ::testing::ExitedWithCode(255), Exactly(PortMidiFailure(pmInvalidDeviceId)))
        << "already open";
    EXPECT_EXIT(
        {
            StdoutToStderr();
            ports.OpenInput(ports.Info(kOut), {});
        },
        ::testing::ExitedWithCode(255), Exactly(PortMidiFailure(pmInvalidDeviceId)))
        << "an output";
    InputEvent event;
    EXPECT_FALSE(in->Read(event)) << "nothing arrived";
    EXPECT_FALSE(ports.Feed(kOut, 0x90));
    // Destroying the stream is what closes the device; there is no separate close call.
    in.reset();
    EXPECT_FALSE(ports.IsOpen(kIn));
    EXPECT_FALSE(ports.Feed(kIn, 0x90)) << "closed";
    EXPECT_NE(OpenIn(), nullptr) << "a closed device opens again";
    // Counts successful opens over time, not streams open now: the first one and the reopening.
    // The refused attempts ran in child processes and do not show here.
    EXPECT_EQ(ports.OpenCount(kIn), 2);
}

// While an overflow is pending nothing new is taken in; the reader meets it after the
// buffered events, drops it and goes on.
TEST_F(VirtualPortsTest, InputOverflowIsMetOnceAfterTheBufferedEvents) {
    const std::unique_ptr<MidiInput> in = OpenIn(2);
    EXPECT_TRUE(ports.Feed(kIn, 1));
    EXPECT_TRUE(ports.Feed(kIn, 2));
    EXPECT_FALSE(ports.Feed(kIn, 3));
    EXPECT_FALSE(ports.Feed(kIn, 4)) << "the overflow is pending";
    InputEvent event;
    ASSERT_TRUE(in->Read(event));
    EXPECT_EQ(event.message, 1);
    EXPECT_GT(event.timeNs, 0);
    ASSERT_TRUE(in->Read(event));
    EXPECT_EQ(event.message, 2);
    // This failed read is the one that clears the overflow; without it the next Feed would be
    // refused as message 4 was.
    EXPECT_FALSE(in->Read(event)) << "the lost message";
    EXPECT_TRUE(ports.Feed(kIn, 5));
    ASSERT_TRUE(in->Read(event));
    EXPECT_EQ(event.message, 5);
    EXPECT_FALSE(in->Read(event));
}

// With storage for 4, messages 1 to 4 are kept and 5 and 6 are dropped but counted. Clearing the
// record gives the full room back.
TEST_F(VirtualPortsTest, OutputRecordsInOrderAndDropsBeyondItsStorage) {
    const std::unique_ptr<MidiOutput> out = OpenOut();
    EXPECT_EQ(out->Room(), 4u);
    for (MessageWord m = 1; m <= 6; ++m) {
        out->Write(m, 1000 * m);
    }
    EXPECT_EQ(out->Room(), 0u);
    const auto written = ports.Written(kOut);
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[3].message, 4);
    EXPECT_EQ(written[3].dueNs, 4000);
    EXPECT_LE(written[0].timeNs, written[3].timeNs);
    EXPECT_EQ(ports.DroppedWrites(kOut), 2u);
    const auto view = ports.WrittenView(kOut);
    ASSERT_EQ(view.size(), 4u);
    EXPECT_EQ(view[3].message, 4);
    ports.ClearWritten(kOut);
    EXPECT_TRUE(ports.WrittenView(kOut).empty());
    EXPECT_EQ(out->Room(), 4u);
}

// A group goes out whole or not at all, within the room the output reports.
TEST_F(VirtualPortsTest, AGroupIsWrittenWholeOrNotAtAll) {
    const std::unique_ptr<MidiOutput> out = OpenOut();
    ports.LimitRoom(kOut, 2);
    EXPECT_EQ(out->Room(), 2u);
    const MessageWord three[] = {7, 8, 9};
    // Three messages do not fit a room of 2, and the count must stay 0: the first two may not slip
    // out alone.
    EXPECT_FALSE(out->WriteGroup(three, 0));
    EXPECT_EQ(ports.WrittenCount(kOut), 0u);
    EXPECT_TRUE(out->WriteGroup({three, 2}, 0));
    EXPECT_EQ(out->Room(), 0u);
    ports.LimitRoom(kOut, std::nullopt);
    // Lifting the limit returns to the storage of 4, less the 2 messages already recorded.
    EXPECT_EQ(out->Room(), 2u) << "the recorder's own room is left";
    EXPECT_EQ(ports.WrittenCount(kOut), 2u);
}

// An injected failure ends the program as a failed PortMidi call does, once the skipped
// calls have gone through.
TEST_F(VirtualPortsTest, InjectedFailureEndsTheProgramAfterTheSkippedCalls) {
    const std::unique_ptr<MidiOutput> out = OpenOut();
    // Two writes pass and the third fails. For pmHostError the message printed is the host error
    // text set on the next line.
    ports.FailCall(Call::Write, pmHostError, 2);
    ports.SetHostErrorText("gone");
    EXPECT_EXIT(
        {
            StdoutToStderr();
            out->Write(0x90, 0);
            out->Write(0x90, 0);
            std::fputs("two written\n", stderr);
            out->Write(0x90, 0);
        },
        ::testing::ExitedWithCode(255), Exactly("two written\ngone\ntype any key...\n"));
    // No skip count is given, so the very first open fails.
    ports.FailCall(Call::OpenInput, pmInsufficientMemory);
    EXPECT_EXIT(
        {
            StdoutToStderr();
            OpenIn();
        },
        ::testing::ExitedWithCode(255), Exactly(PortMidiFailure(pmInsufficientMemory)));
}

TEST_F(VirtualPortsTest, FeedingFromAnotherThreadLosesNothingWithinTheBuffer) {
    // The buffer holds as many messages as the feeder sends, so it cannot overflow even if the
    // reader gets no turn until the feeder is done.
    const std::unique_ptr<MidiInput> in = OpenIn(1000);
    std::thread feeder([&] {
        for (MessageWord m = 1; m <= 1000; ++m) {
            ports.Feed(kIn, m);
        }
    });
    MessageWord expected = 1;
    // Polls without waiting, as Read returns false while the buffer is empty. Counting upward
    // checks order as well as completeness.
    while (expected <= 1000) {
        InputEvent event;
        if (in->Read(event)) {
            ASSERT_EQ(event.message, expected++);
        }
    }
    feeder.join();
}

}  // namespace

}  // namespace keytrig::test
