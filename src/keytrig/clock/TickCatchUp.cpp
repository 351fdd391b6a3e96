/*
 * Turns the lateness of a wake into ticks to run, ticks to drop and the next deadline.
 */
#include "keytrig/clock/TickCatchUp.h"

namespace keytrig::clock {

TickPlan PlanTicks(int64_t deadlineNs, int64_t nowNs) {
    if (nowNs < deadlineNs) {
        return {0, deadlineNs, 0};
    }
    // Woken 2.5 ms late, due is 3: the deadline's own tick and two more.
    const int64_t due = (nowNs - deadlineNs) / kTickPeriodNs + 1;
    if (due <= kMaxCatchUpTicks) {
        return {static_cast<int>(due), deadlineNs + due * kTickPeriodNs, 0};
    }
    // Woken 60 ms late, due is 61: one runs and 60 are dropped.
    return {1, nowNs + kTickPeriodNs, due - 1};
}

}  // namespace keytrig::clock
