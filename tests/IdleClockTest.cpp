// The engine clock parks while the engine cannot run and wakes for whatever can make a
// tick do work, on the engine's real timer.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "RunningEngineFixture.h"
#include "Wait.h"
#include "keytrig/clock/EngineClock.h"
#include "keytrig/clock/TickMeter.h"
#include "keytrig/midi/port/MidiMessage.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::test {

using namespace model;
using namespace clock;

namespace {

constexpr int kInA = 0;
constexpr int kOutA = 1;

// A wake that the clock missed would wait for the park's periodic look.
constexpr auto kWellBeforeALook = std::chrono::nanoseconds(EngineClock::kParkLookNs / 2);

class IdleClockTest : public RunningEngineFixture {
  protected:
    void SetUp() override {
        engine->Timer().SetTickObserver(&meter);
        RunningEngineFixture::SetUp();
    }
    void TearDown() override {
        RunningEngineFixture::TearDown();
        engine->Timer().SetTickObserver(nullptr);
    }

    const EngineClock& Clock() const { return engine->Timer().Clock(); }
    int64_t Ticks() const { return meter.Take().ticks; }
    // Waits for 30 ms in which no tick runs (a running clock ticks 30 times meanwhile).
    void ExpectParked() {
        EXPECT_TRUE(WaitFor([&] {
            const int64_t ticks = Ticks();
            return LetTicksPass(30) && Ticks() == ticks;
        })) << "the clock goes on ticking";
        EXPECT_GE(Clock().Parks(), 1);
    }
    // Runs `action`, which must not wait for the park's look.
    void Promptly(const std::function<void()>& action) {
        const auto start = std::chrono::steady_clock::now();
        action();
        EXPECT_LT(std::chrono::steady_clock::now() - start, kWellBeforeALook);
    }

    TickMeter meter{{&engine->runtime.messagesSent, &engine->runtime.inputEventsRead}};
};

TEST_F(IdleClockTest, ParksWithNoDeviceAndWithOneAndRunsOnceBothAreOpen) {
    ExpectParked();
    Promptly([&] { Select(kInA); });
    EXPECT_EQ(engineActive, 0);
    ExpectParked();

    const auto parkedSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(LetTicksPass(100));
    Promptly([&] { Select(kOutA); });
    EXPECT_EQ(engineActive, 1);
    const int64_t ticks = Ticks();
    ASSERT_TRUE(WaitFor([&] { return Ticks() >= ticks + 20; }));
    EXPECT_EQ(Clock().DroppedTicks(), 0) << "a park is not a late wake";
    const double parkedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - parkedSince)
            .count();
    EXPECT_LT(meter.Take().latenessMaxMs, parkedMs / 2) << "the meter's grid starts again";

    ASSERT_TRUE(backend->Feed(0, midi::MakeMessage(0x90, 1, 100)));
    EXPECT_TRUE(WaitFor([&] { return backend->WrittenCount(1) > 0; }));
    EXPECT_EQ(keySettings[1].active, 1);
}

// Every wake from a park, in the order the hold keeps: the request is queued before
// engineActive is set, so the tick the wake brings answers it before it reads a stream.
TEST_F(IdleClockTest, AParkedClockWakesForAHoldAClearingReadAndShutdown) {
    struct Case {
        const char* name;
        std::function<void()> prepare;  // leaves the clock parked or running
        std::function<void()> action;   // must not wait for the park's look
        std::function<void()> check;
    };
    const Case cases[] = {
        {"hold with no device", [&] { ExpectParked(); }, [&] { engine->Hold(); },
         [&] {
             EXPECT_EQ(engine->runtime.engineHeld, 1);
             ExpectParked();
             engine->Release();
             EXPECT_EQ(engineActive, 0);
             ExpectParked();
         }},
        {"hold of a playing engine, release",
         [&] {
             StartKey1();
             ASSERT_TRUE(WaitFor([&] { return backend->WrittenCount(1) > 0; }));
         },
         [&] { engine->Hold(); },
         [&] {
             EXPECT_EQ(engineActive, 0) << "the hold was answered";
             ASSERT_TRUE(backend->Feed(0, midi::MakeMessage(0x80, 1, 0)));
             ExpectParked();
             EXPECT_EQ(keySettings[1].active, 1) << "no tick read the note-off while held";
             Promptly([&] { engine->Release(); });
             EXPECT_TRUE(WaitFor([&] { return keySettings[1].active == 0; }));
         }},
        {"a read with the engine cleared", [] {},
         [&] { engine->ReadWithEngineCleared([&] { ExpectParked(); }); },
         [&] {
             const int64_t ticks = Ticks();
             EXPECT_TRUE(WaitFor([&] { return Ticks() > ticks + 20; }));
         }},
        {"shutdown of a held engine",
         [&] {
             engine->Hold();
             ExpectParked();
         },
         [&] { Stop(); },
         [&] {
             EXPECT_FALSE(engine->queues.Made());
             EXPECT_FALSE(engine->Timer().Running());
             EXPECT_FALSE(backend->IsOpen(kInA));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        Promptly(c.action);
        c.check();
    }
}

}  // namespace

}  // namespace keytrig::test
