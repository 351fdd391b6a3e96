#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "keytrig/model/EngineLock.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

// An engine lock held by another thread for as long as this lives, as the window's thread
// holds it for an edit.
class LockHeldElsewhere {
  public:
    explicit LockHeldElsewhere(EngineLock& engineLock)
        : holder_([this, &engineLock] {
              std::lock_guard<EngineLock> lock(engineLock);
              taken_.release();
              release_.acquire();
          }) {
        taken_.acquire();
    }
    ~LockHeldElsewhere() {
        release_.release();
        holder_.join();
    }
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

  private:
    std::binary_semaphore taken_{0};
    std::binary_semaphore release_{0};
    std::thread holder_;
};

constexpr int kKeyA = 5;
constexpr int kKeyB = 10;
constexpr int64_t kTick = 1'000'000;  // ns

class DeferredPassTest : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        engineLock.SetPassLocking(EngineLock::PassLocking::TryAndDefer);
        // Two keys that step in every tick, each step with values of its own, so that the
        // order of keys and of ticks shows in the bytes.
        for (const int k : {kKeyA, kKeyB}) {
            KeySetting& key = keySettings[k];
            key.part = k == kKeyA ? 1 : 2;
            key.msPerStep = 1;
            for (int s = 0; s < kStepCount; ++s) {
                key.steps[ParamIndex(StepParam::StepOn)][s] = 1;
                key.steps[ParamIndex(StepParam::Pitch)][s] = s;
            }
        }
    }

    // Both keys pressed (again: from their start step), then `ticks` ticks; what each tick
    // sent. The lock is held by another thread during ticks [busyFrom, busyFrom + busy).
    std::vector<MidiList> PlayTicks(int ticks, int busyFrom = 0, int busy = 0) {
        KeyDown(kKeyA);
        KeyDown(kKeyB);
        std::vector<MidiList> sent;
        std::optional<LockHeldElsewhere> held;
        for (int t = 0; t < ticks; ++t) {
            if (t == busyFrom && busy > 0) {
                held.emplace(engineLock);
            }
            if (t == busyFrom + busy) {
                held.reset();
            }
            Tick();
            sent.push_back(TakeSent());
        }
        return sent;
    }

    struct Counters {
        int32_t tickCount, loopCount, currentStep;
        friend bool operator==(const Counters&, const Counters&) = default;
    };
    std::vector<Counters> KeyCounters() const {
        std::vector<Counters> counters;
        for (const int k : {kKeyA, kKeyB}) {
            const KeySetting& key = keySettings[k];
            counters.push_back({key.tickCount, key.loopCount, key.currentStep});
        }
        return counters;
    }
};

struct BusyCase {
    std::string name;
    int busyFrom;  // the first tick that finds the lock taken (0: the key-down tick)
    int busy;      // ticks in a row that find it taken
};

void PrintTo(const BusyCase& c, std::ostream* out) {
    *out << c.name;
}

class BusyTicksTest : public DeferredPassTest, public ::testing::WithParamInterface<BusyCase> {};

// The tick after the busy ones plays, oldest first, everything they would have played,
// and the counters end as if every tick had had the lock; up to kMaxOwedPasses passes.
TEST_P(BusyTicksTest, TheNextTickPlaysTheirPassesInOrder) {
    const BusyCase& c = GetParam();
    const int ticks = c.busyFrom + c.busy + 3;
    const std::vector<MidiList> free = PlayTicks(ticks);
    const std::vector<Counters> freeCounters = KeyCounters();
    const uint64_t busyBefore = engineLock.BusyTicks();

    const std::vector<MidiList> deferred = PlayTicks(ticks, c.busyFrom, c.busy);

    EXPECT_EQ(engineLock.BusyTicks() - busyBefore, static_cast<uint64_t>(c.busy));
    const int catchUp = c.busyFrom + c.busy;
    const int passes = std::min(c.busy + 1, kMaxOwedPasses);
    const int givenUp = c.busy + 1 - passes;
    MidiList owed;
    for (int t = c.busyFrom; t < c.busyFrom + passes; ++t) {
        owed = owed + free[static_cast<std::size_t>(t)];
    }
    for (int t = 0; t < ticks; ++t) {
        const MidiList& got = deferred[static_cast<std::size_t>(t)];
        if (t < c.busyFrom) {
            EXPECT_EQ(got, free[static_cast<std::size_t>(t)]) << "tick " << t;
        } else if (t < catchUp) {
            EXPECT_TRUE(got.empty()) << "busy tick " << t;
        } else if (t == catchUp) {
            EXPECT_EQ(got, owed) << "the tick that gets the lock";
        } else {
            EXPECT_EQ(got, free[static_cast<std::size_t>(t - givenUp)]) << "tick " << t;
        }
    }
    if (givenUp == 0) {
        EXPECT_EQ(KeyCounters(), freeCounters);
    } else {
        EXPECT_EQ(keySettings[kKeyA].tickCount, freeCounters[0].tickCount - givenUp);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Passes, BusyTicksTest,
    ::testing::Values(BusyCase{"OneBusyTick", 3, 1}, BusyCase{"ThreeBusyTicks", 3, 3},
                      BusyCase{"BusyKeyDownTick", 0, 1},
                      BusyCase{"LongerThanTheOwedPassesLimit", 2, kMaxOwedPasses + 4}),
    [](const auto& info) { return info.param.name; });

// A busy tick's pass is given up when the engine is held before the lock comes free: the
// tick that waited for the lock would have found it held as well.
TEST_F(DeferredPassTest, OwedPassesAreGivenUpWhenTheEngineIsHeld) {
    struct HoldCase {
        const char* name;
        std::function<void()> hold;
    };
    const HoldCase cases[] = {
        {"engineActive cleared", [this] { engineActive = 0; }},
        {"stop request", [this] { engine->queues.SendStopRequest(); }},
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayTicks(2);
        const int32_t before = keySettings[kKeyA].tickCount;
        {
            LockHeldElsewhere held(engineLock);
            Tick();
        }
        c.hold();
        Tick();
        while (engine->queues.AcknowledgementArrived()) {
        }
        engineActive = 1;
        Tick();
        EXPECT_EQ(keySettings[kKeyA].tickCount, before + 1) << "one pass";
        TakeSent();
    }
}

// With the tick set to wait, a busy lock delays the tick until it is free and then runs
// one pass; the tick is counted all the same.
TEST_F(DeferredPassTest, AWaitingTickRunsItsOwnPassOnceTheLockIsFree) {
    engineLock.SetPassLocking(EngineLock::PassLocking::Wait);
    PlayTicks(1);
    const int32_t before = keySettings[kKeyA].tickCount;
    const uint64_t busyBefore = engineLock.BusyTicks();
    std::binary_semaphore taken{0};
    std::atomic<bool> released{false};
    std::thread holder([&] {
        engineLock.lock();
        taken.release();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        released = true;
        engineLock.unlock();
    });
    taken.acquire();
    Tick();
    EXPECT_TRUE(released.load()) << "the tick did not wait";
    holder.join();
    EXPECT_EQ(keySettings[kKeyA].tickCount, before + 1);
    EXPECT_EQ(engineLock.BusyTicks() - busyBefore, 1u);
    EXPECT_FALSE(TakeSent().empty());
}

// Each owed pass is written at its own tick's ideal time, so a backend that schedules
// its output (JACK) places it where the tick would have.
TEST_F(DeferredPassTest, OwedPassesWriteAtTheirOwnTicksIdealTime) {
    constexpr int64_t kFirst = 5'000'000'000;
    PlayTicks(0);
    const std::size_t before = backend->WrittenCount(kOut);
    {
        LockHeldElsewhere held(engineLock);
        engine->Tick(kFirst);
        engine->Tick(kFirst + kTick);
    }
    engine->Tick(kFirst + 2 * kTick);

    const std::vector<midi::VirtualPorts::RecordedEvent> written = backend->Written(kOut, before);
    ASSERT_EQ(written.size() % 3, 0u);
    const std::size_t perPass = written.size() / 3;
    ASSERT_GT(perPass, 0u);
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].dueNs, kFirst + static_cast<int64_t>(i / perPass) * kTick)
            << "write " << i;
    }
    EXPECT_EQ(engine->runtime.tickIdealTimeNs, kFirst + 2 * kTick) << "the tick's own time, last";
}

}  // namespace

}  // namespace keytrig::test
