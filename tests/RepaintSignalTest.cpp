#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <thread>

#include "keytrig/engine/tick/RepaintSignal.h"

namespace keytrig::test {

using namespace engine;

namespace {

bool Readable(const RepaintSignal& signal, int timeoutMs = 0) {
    pollfd fd{signal.fd(), POLLIN, 0};
    return poll(&fd, 1, timeoutMs) == 1 && (fd.revents & POLLIN) != 0;
}

TEST(RepaintSignalTest, RequestsMergeUntilTakenAndEachTakeRearmsTheWakeUp) {
    RepaintSignal signal;
    ASSERT_GE(signal.fd(), 0) << signal.error();
    EXPECT_FALSE(Readable(signal));
    EXPECT_FALSE(signal.Take());

    for (int i = 0; i < 1000; ++i) {
        signal.Request();
    }
    EXPECT_TRUE(Readable(signal));
    EXPECT_TRUE(signal.Take());
    EXPECT_FALSE(Readable(signal)) << "merged into one wake-up";
    EXPECT_FALSE(signal.Take());

    signal.Request();
    EXPECT_TRUE(Readable(signal));
    EXPECT_TRUE(signal.Take());
}

// The window's side waits only on the descriptor: no request from another thread may be
// lost, and what the requester wrote before asking is there once the request is taken.
TEST(RepaintSignalTest, EveryRequestFromAnotherThreadWakesTheWindowAndShowsItsWrites) {
    RepaintSignal signal;
    ASSERT_GE(signal.fd(), 0) << signal.error();
    constexpr int kRounds = 2000;
    int written = 0;  // plain memory: ordered only by the signal
    std::atomic<int> seen{0};
    std::thread requester([&] {
        for (int i = 1; i <= kRounds; ++i) {
            written = i;
            signal.Request();
            while (seen.load() < i) {
                std::this_thread::yield();
            }
        }
    });
    for (int i = 1; i <= kRounds; ++i) {
        if (!Readable(signal, 10'000) || !signal.Take()) {
            ADD_FAILURE() << "wake-up lost in round " << i;
            break;
        }
        EXPECT_EQ(written, i);
        seen = i;
    }
    seen = kRounds;  // lets the requester end after a failure too
    requester.join();
}

// A request that comes while the window takes the last one either merges into it or wakes
// the window again; it never leaves the signal set with nothing to wake on.
TEST(RepaintSignalTest, RequestsDuringATakeAreNeverLost) {
    RepaintSignal signal;
    ASSERT_GE(signal.fd(), 0) << signal.error();
    std::atomic<bool> done{false};
    std::thread requester([&] {
        while (!done) {
            signal.Request();
        }
    });
    int takes = 0;
    while (takes < 50'000 && Readable(signal, 2000)) {
        takes += signal.Take() ? 1 : 0;
    }
    done = true;
    requester.join();
    EXPECT_EQ(takes, 50'000) << "a request was left without a wake-up";
}

}  // namespace

}  // namespace keytrig::test
