// The engine clock against a wall clock that moves, and a clock that cannot start. This
// binary interposes the wall-clock functions (and can fail CLOCK_MONOTONIC), so its tests
// live apart from the others.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "DeathOutput.h"
#include "ExpectedSteps.h"
#include "Unprivileged.h"
#include "Wait.h"
#include "keytrig/clock/EngineClock.h"
#include "keytrig/clock/EngineTimer.h"
#include "keytrig/clock/TickTime.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/midi/virtual/VirtualPorts.h"
#include "keytrig/model/KeySettings.h"

// The interposers below are global, extern "C", and so is the state they share.
namespace {
std::atomic<int64_t> wallShiftNs{0};
std::atomic<bool> monotonicFails{false};

template <typename Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

void Shift(timespec& ts) {
    const int64_t ns = static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec +
                       wallShiftNs.load(std::memory_order_relaxed);
    ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
}
}  // namespace

struct timeb {
    time_t time;
    unsigned short millitm;
    short timezone;
    short dstflag;
};

extern "C" int clock_gettime(clockid_t id, timespec* ts) {
    static const auto real = Next<int (*)(clockid_t, timespec*)>("clock_gettime");
    if (id == CLOCK_MONOTONIC && monotonicFails.load()) {
        errno = EINVAL;
        return -1;
    }
    const int result = real(id, ts);
    if (result == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) {
        Shift(*ts);
    }
    return result;
}

// glibc declares tv nonnull, yet callers may pass null, as the real one allows.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnonnull-compare"
#endif
extern "C" int gettimeofday(timeval* tv, void* tz) {
    timespec ts{};
    const int result = clock_gettime(CLOCK_REALTIME, &ts);
    if (tv != nullptr) {
        tv->tv_sec = ts.tv_sec;
        tv->tv_usec = ts.tv_nsec / 1000;
    }
    (void)tz;
    return result;
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

extern "C" time_t time(time_t* out) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (out != nullptr) {
        *out = ts.tv_sec;
    }
    return ts.tv_sec;
}

extern "C" int ftime(struct timeb* tp) {
    timespec ts{};
    const int result = clock_gettime(CLOCK_REALTIME, &ts);
    tp->time = ts.tv_sec;
    tp->millitm = static_cast<unsigned short>(ts.tv_nsec / 1'000'000);
    tp->timezone = 0;
    tp->dstflag = 0;
    return result;
}

namespace keytrig::test {

using namespace model;
using namespace clock;

namespace {

constexpr int kStepMs = 10;

// An engine of the test's own on a virtual input (0) and output (1), not started.
class EngineClockTest : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override {
        engine.Stop();
        wallShiftNs = 0;
    }
    void SelectBoth() {
        engine.SelectDevice(engine.Devices()[0]);
        engine.SelectDevice(engine.Devices()[1]);
    }
    midi::VirtualPorts backend{{{"In", true}, {"Out", false}}};
    engine::Engine engine{backend};
    KeySetting (&keySettings)[kKeyCount] = engine.model.keySettings;
};

// The wall clock jumps 2 s forward and then 4 s back while key 1 plays 10 ms steps: a
// clock that read it would play about 200 steps back to back, then stall for 2 s.
TEST_F(EngineClockTest, StepCadenceIgnoresAWallClockThatJumps) {
    engine.Start();
    SelectBoth();
    for (int s = 0; s < kStepCount; ++s) {
        keySettings[1].steps[ParamIndex(StepParam::StepOn)][s] = 1;
    }
    keySettings[1].msPerStep = kStepMs;
    const std::size_t perStep = PlayedDefaultStep(1).size();
    ASSERT_TRUE(backend.Feed(0, midi::MakeMessage(0x90, 1, 100)));
    ASSERT_TRUE(WaitFor([&] { return backend.WrittenCount(1) >= perStep; }));

    const time_t before = time(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    wallShiftNs = 2'000'000'000;
    EXPECT_GE(time(nullptr) - before, 2) << "the wall clock is moved for the whole process";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    wallShiftNs = -2'000'000'000;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    engine.Stop();

    const auto written = backend.Written(1);
    std::vector<int64_t> starts;
    for (std::size_t i = 0; i + perStep <= written.size(); i += perStep) {
        starts.push_back(written[i].timeNs);
    }
    ASSERT_GE(starts.size(), 2u);
    const double elapsedMs = static_cast<double>(starts.back() - starts.front()) / 1e6;
    int64_t longest = 0;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        longest = std::max(longest, starts[i] - starts[i - 1]);
    }
    // Loose bounds: the machine is shared; the faults they catch are 20 to 200 times larger.
    EXPECT_NEAR(static_cast<double>(starts.size() - 1), elapsedMs / kStepMs, 20);
    EXPECT_LT(longest, 500'000'000) << "a stall";
}

// Priority that is always refused: the clock thread of these tests runs normally.
bool Refuse(int, std::string& why) {
    why = "refused by the test";
    return false;
}
constexpr PriorityRequests kNoPriority{&Refuse, &Refuse};

TEST_F(EngineClockTest, AClockThatFailsEndsTheProgramWithAMessage) {
    EXPECT_EXIT(
        {
            StdoutToStderr();
            engine.Timer().SetPriorityRequests(&kNoPriority);
            monotonicFails = true;
            engine.Start();
        },
        ::testing::ExitedWithCode(1),
        Exactly("The engine timer cannot start: clock_gettime(CLOCK_MONOTONIC) failed (Invalid "
                "argument).\n"));
}

void NoTick(void*, int64_t) {}

TEST_F(EngineClockTest, AThreadThatCannotBeCreatedIsReportedNotWaitedFor) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run the start as a user who may have no more threads";
    }
    const UnprivilegedOutcome outcome = RunUnprivileged([](std::string& text) {
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) {
            return 2;
        }
        EngineClock clock;
        const ClockStart start = clock.Start(&NoTick, nullptr, kNoPriority);
        text = start.error;
        return start.started ? 1 : 0;
    });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.text, "cannot create its thread (Resource temporarily unavailable)");
}

void CountTick(void* count, int64_t) {
    static_cast<std::atomic<int>*>(count)->fetch_add(1);
}

TEST(EngineClockObjectTest, TwoClocksTickTheirOwnUsersAndStopApart) {
    std::atomic<int> firstTicks{0};
    std::atomic<int> secondTicks{0};
    EngineClock first;
    EngineClock second;
    ASSERT_TRUE(first.Start(&CountTick, &firstTicks, kNoPriority).started);
    EXPECT_FALSE(first.Start(&CountTick, &secondTicks, kNoPriority).started)
        << "one thread a clock";
    ASSERT_TRUE(second.Start(&CountTick, &secondTicks, kNoPriority).started);
    EXPECT_GE(second.GridOriginNs(), first.GridOriginNs());
    ASSERT_TRUE(WaitFor([&] { return firstTicks >= 10 && secondTicks >= 10; }));

    first.Stop();
    EXPECT_FALSE(first.Running());
    const int firstAtStop = firstTicks;
    const int secondAtStop = secondTicks;
    ASSERT_TRUE(WaitFor([&] { return secondTicks >= secondAtStop + 10; }));
    EXPECT_EQ(firstTicks, firstAtStop);
    second.Stop();
}

// The time base of the tick's due times, of input stamps and of the clock's grid.
TEST_F(EngineClockTest, TimestampsFollowTheMonotonicClock) {
    engine.Start();
    const int64_t origin = engine.Timer().Clock().GridOriginNs();
    const int64_t first = MonotonicNowNs();
    EXPECT_GE(first, origin);
    wallShiftNs = -5'000'000'000;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int64_t second = MonotonicNowNs();
    EXPECT_GE(second - first, 5'000'000);
    EXPECT_LT(second - first, 1'000'000'000);
}

}  // namespace

}  // namespace keytrig::test
