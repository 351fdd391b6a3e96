#include <gtest/gtest.h>

#include <thread>

#include "keytrig/midi/virtual/VirtualMidiBackend.h"

namespace keytrig::test {

using namespace engine;

namespace {

using Call = VirtualMidiBackend::Call;

class VirtualMidiBackendTest : public ::testing::Test {
  protected:
    VirtualMidiBackend backend{{{"In", true}, {"Out", false}}, 4};
    PortMidiStream* in = nullptr;
    PortMidiStream* out = nullptr;
};

TEST_F(VirtualMidiBackendTest, DevicesAndStreamsBehaveLikePortMidis) {
    ASSERT_EQ(backend.CountDevices(), 2);
    EXPECT_STREQ(backend.GetDeviceInfo(0)->name, "In");
    EXPECT_EQ(backend.GetDeviceInfo(0)->input, 1);
    EXPECT_EQ(backend.GetDeviceInfo(1)->output, 1);
    EXPECT_EQ(backend.GetDeviceInfo(2), nullptr);
    EXPECT_EQ(backend.OpenInput(&in, 1, nullptr, 0, nullptr, nullptr), pmInvalidDeviceId);
    ASSERT_EQ(backend.OpenInput(&in, 0, nullptr, 0, nullptr, nullptr), pmNoError);
    EXPECT_EQ(backend.OpenInput(&in, 0, nullptr, 0, nullptr, nullptr), pmInvalidDeviceId)
        << "already open";
    EXPECT_EQ(backend.Poll(in), pmNoData);
    EXPECT_FALSE(backend.Feed(1, 0x90));
    ASSERT_EQ(backend.Close(in), pmNoError);
    EXPECT_EQ(backend.Poll(in), pmBadPtr);
    EXPECT_FALSE(backend.Feed(0, 0x90)) << "closed";
}

TEST_F(VirtualMidiBackendTest, InputOverflowIsReportedOnceAfterTheBufferedEvents) {
    ASSERT_EQ(backend.OpenInput(&in, 0, nullptr, 2, nullptr, nullptr), pmNoError);
    EXPECT_TRUE(backend.Feed(0, 1));
    EXPECT_TRUE(backend.Feed(0, 2));
    EXPECT_FALSE(backend.Feed(0, 3));
    PmEvent events[4];
    EXPECT_EQ(backend.Read(in, events, 4), 2);
    EXPECT_EQ(events[1].message, 2);
    EXPECT_EQ(backend.Poll(in), pmGotData);
    EXPECT_EQ(backend.Read(in, events, 4), pmBufferOverflow);
    EXPECT_EQ(backend.Poll(in), pmNoData);
    EXPECT_TRUE(backend.Feed(0, 4));
}

TEST_F(VirtualMidiBackendTest, OutputRecordsInOrderAndDropsBeyondItsStorage) {
    ASSERT_EQ(backend.OpenOutput(&out, 1, nullptr, 100, nullptr, nullptr, 0), pmNoError);
    for (PmMessage m = 1; m <= 6; ++m) {
        PmEvent event{m, 0};
        ASSERT_EQ(backend.Write(out, &event, 1), pmNoError);
    }
    const auto written = backend.Written(1);
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[3].message, 4);
    EXPECT_LE(written[0].timeNs, written[3].timeNs);
    EXPECT_EQ(backend.DroppedWrites(1), 2u);
    const auto view = backend.WrittenView(1);
    ASSERT_EQ(view.size(), 4u);
    EXPECT_EQ(view[3].message, 4);
    backend.ClearWritten(1);
    EXPECT_TRUE(backend.WrittenView(1).empty());
}

TEST_F(VirtualMidiBackendTest, InjectedFailureHitsOnceAfterTheSkippedCalls) {
    ASSERT_EQ(backend.OpenOutput(&out, 1, nullptr, 100, nullptr, nullptr, 0), pmNoError);
    backend.FailCall(Call::Write, pmHostError, 1);
    backend.SetHostErrorText("gone");
    PmEvent event{0x90, 0};
    EXPECT_EQ(backend.Write(out, &event, 1), pmNoError);
    EXPECT_EQ(backend.Write(out, &event, 1), pmHostError);
    EXPECT_EQ(backend.Write(out, &event, 1), pmNoError);
    char text[3];
    backend.GetHostErrorText(text, sizeof text);
    EXPECT_STREQ(text, "go");
}

TEST_F(VirtualMidiBackendTest, FeedingFromAnotherThreadLosesNothingWithinTheBuffer) {
    ASSERT_EQ(backend.OpenInput(&in, 0, nullptr, 1000, nullptr, nullptr), pmNoError);
    std::thread feeder([&] {
        for (PmMessage m = 1; m <= 1000; ++m) {
            backend.Feed(0, m);
        }
    });
    PmMessage expected = 1;
    while (expected <= 1000) {
        PmEvent event;
        if (backend.Read(in, &event, 1) == 1) {
            ASSERT_EQ(event.message, expected++);
        }
    }
    feeder.join();
}

}  // namespace

}  // namespace keytrig::test
