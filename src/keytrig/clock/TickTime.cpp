/*
 * Reads the monotonic clock and hands out evenly spaced tick times that ignore small jitter in the
 * calls.
 */
#include "keytrig/clock/TickTime.h"

#include <ctime>

namespace keytrig::clock {

int64_t MonotonicNowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int64_t TickGrid::Next(int64_t nowNs) {
    if (!anchored_ || nowNs - next_ > kMaxTickGridSkewNs || next_ - nowNs > kMaxTickGridSkewNs) {
        next_ = nowNs;
        anchored_ = true;
    }
    // Taken before the advance, so a newly anchored grid returns nowNs itself.
    const int64_t ideal = next_;
    next_ += kTickPeriodNs;
    return ideal;
}

}  // namespace keytrig::clock
