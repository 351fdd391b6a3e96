#include <gtest/gtest.h>

#include <vector>

#include "EngineFixture.h"
#include "keytrig/clock/EngineTimer.h"
#include "keytrig/clock/FastClock.h"
#include "keytrig/clock/TickMeter.h"

namespace keytrig::test {

using namespace clock;

namespace {

// The clock the meter reads: before and after each call in turn.
std::vector<int64_t> clockReadings;
std::size_t nextReading = 0;
int64_t ScriptedClock() {
    return clockReadings.at(nextReading++);
}

constexpr int64_t us = 1'000;

class TickMeterTest : public EngineFixture {
  protected:
    TickMeter::Counters Counters() const {
        return {&engine->runtime.messagesSent, &engine->runtime.inputEventsRead};
    }
};

TEST_F(TickMeterTest, MeasuresLatenessCatchUpDurationAndMessages) {
    // Call starts on a 1 ms grid from t = 10 ms: on time, on time, 0.3 ms late, on time,
    // 0.9 ms late, then a catch-up call 0.2 ms after it, then on time again. The third
    // tick reads a key down and plays key 1's first step (50 messages) in 40 us; the
    // others do nothing, so the meter reads the clock only at their start.
    const int64_t starts[] = {10'000, 11'000, 12'300, 13'000, 14'900, 15'100, 16'000};
    clockReadings.clear();
    nextReading = 0;
    for (int64_t start : starts) {
        clockReadings.push_back(start * us);
        if (start == 12'300) {
            clockReadings.push_back((start + 40) * us);
        }
    }
    TickMeter meter(Counters(), &ScriptedClock);
    meter.TimerStarted();
    for (int i = 0; i < 7; ++i) {
        if (i == 2) {
            KeyDown(1);
        }
        // As the engine's timer calls its observer around each tick.
        meter.BeforeTick();
        engine->Tick();
        meter.AfterTick();
    }

    const TickMeter::Snapshot s = meter.Take();
    EXPECT_EQ(s.ticks, 7);
    EXPECT_EQ(s.backToBack, 1);
    EXPECT_DOUBLE_EQ(s.latenessMaxMs, 0.9);
    EXPECT_DOUBLE_EQ(s.latenessP50Ms, 0.01) << "four of seven calls on time: first bin";
    EXPECT_DOUBLE_EQ(s.latenessP99Ms, 0.9);
    EXPECT_DOUBLE_EQ(s.longestTickMs, 0.04);
    EXPECT_EQ(s.messages, 50u);
    EXPECT_EQ(TickMeter::FormatLine(s),
              "ticks 7  lateness p50 0.01 ms  p99 0.90 ms  max 0.90 ms  back-to-back 1  "
              "longest tick 0.040 ms  messages 50");
}

// Ticks in batches of an output's cycle: the lateness is each cycle's start as told, the
// ticks of a batch are neither late nor back to back, and the line says cycles.
TEST_F(TickMeterTest, InCyclesItMeasuresEachCyclesStartAndCountsTicksPerCycle) {
    clockReadings.assign(11, 0);  // each tick's start; no tick does work
    nextReading = 0;
    TickMeter meter(Counters(), &ScriptedClock);
    meter.TimerStarted();
    const struct {
        int64_t latenessNs;
        int ticks;
    } cycles[] = {{20 * us, 5}, {300 * us, 6}, {-1, 0}};
    for (const auto& cycle : cycles) {
        meter.CycleStarted(cycle.latenessNs, cycle.ticks);
        for (int i = 0; i < cycle.ticks; ++i) {
            meter.BeforeTick();
            engine->Tick();
            meter.AfterTick();
        }
    }
    const TickMeter::Snapshot s = meter.Take();
    EXPECT_EQ(s.ticks, 11);
    EXPECT_EQ(s.cycles, 3);
    EXPECT_EQ(s.ticksPerCycleMin, 0);
    EXPECT_EQ(s.ticksPerCycleMax, 6);
    EXPECT_EQ(s.backToBack, 0);
    EXPECT_DOUBLE_EQ(s.latenessMaxMs, 0.3) << "an unmeasured cycle (freewheel) adds nothing";
    EXPECT_DOUBLE_EQ(s.latenessP50Ms, 0.03);
    EXPECT_EQ(TickMeter::FormatLine(s),
              "ticks 11 in 3 JACK cycles (0-6 a cycle)  cycle start lateness p50 0.03 ms  "
              "p99 0.30 ms  max 0.30 ms  longest tick 0.000 ms  messages 0");
}

TEST_F(TickMeterTest, ANewTimerStartBeginsANewGrid) {
    // Restarted 0.4 ms off the old grid: not late on the new one.
    clockReadings = {5'000 * us, 6'000 * us, 9'400 * us, 10'400 * us};
    nextReading = 0;
    TickMeter meter(Counters(), &ScriptedClock);
    meter.TimerStarted();
    for (int i = 0; i < 4; ++i) {
        if (i == 2) {
            meter.TimerStarted();
        }
        meter.BeforeTick();
        meter.AfterTick();
    }
    EXPECT_DOUBLE_EQ(meter.Take().latenessMaxMs, 0.0);
    EXPECT_EQ(meter.Take().backToBack, 0);
}

// The steady clock the ticks are driven by, and a counter of three counts a nanosecond.
int64_t steadyNs = 0;
int64_t ScriptedSteady() {
    return steadyNs;
}
uint64_t ScriptedCounter() {
    return static_cast<uint64_t>(steadyNs) * 3;
}

TEST_F(TickMeterTest, ACounterRateOffBy20PpmDoesNotDriftOverTenMinutes) {
    // Ten minutes of ticks exactly on the steady clock's 1 ms grid, then one 0.5 ms late.
    // The meter's counter starts with a rate 20 ppm off either way: left alone, that
    // would add up to 12 ms of lateness (fast) or hide the late tick (slow).
    constexpr int kTicks = 600'000;
    for (const double ppm : {20.0, -20.0}) {
        SCOPED_TRACE(ppm);
        steadyNs = 1'000'000'000'000;
        const FastClock fast({&ScriptedCounter, &ScriptedSteady}, (1.0 + ppm * 1e-6) / 3.0);
        TickMeter meter(Counters(), fast);
        meter.TimerStarted();
        for (int i = 0; i <= kTicks; ++i) {
            steadyNs += i < kTicks ? 1'000 * us : 1'500 * us;
            meter.BeforeTick();
            meter.AfterTick();
        }
        const TickMeter::Snapshot s = meter.Take();
        EXPECT_LE(s.latenessP99Ms, 0.03);
        EXPECT_NEAR(s.latenessMaxMs, 0.5, 0.03);
    }
}

}  // namespace

}  // namespace keytrig::test
