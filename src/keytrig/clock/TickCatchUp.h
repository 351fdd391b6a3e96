#pragma once

#include <cstdint>

namespace keytrig::clock {

inline constexpr int64_t kTickPeriodNs = 1'000'000;
// One step at the fastest tempo of the BPM list (300 BPM is 50 ms a step).
inline constexpr int kMaxCatchUpTicks = 50;

struct TickPlan {
    int ticks;               // ticks to run back to back now
    int64_t nextDeadlineNs;  // the deadline to sleep to afterwards
    int64_t droppedTicks;    // ticks given up because the wake was too late
};

// What the clock does when it wakes at nowNs for deadlineNs: nothing before the deadline;
// every tick due up to now while that is at most kMaxCatchUpTicks, keeping the grid;
// otherwise one tick, and the grid moves to now.
TickPlan PlanTicks(int64_t deadlineNs, int64_t nowNs);

}  // namespace keytrig::clock
