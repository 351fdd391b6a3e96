/*
 * Supplies the time a tick stands for, shared through engineRuntime as a relaxed atomic, and
 * computes evenly spaced grid points that hide small jitter in the calls.
 */
#include "keytrig/clock/TickTime.h"

#include <ctime>

#include "keytrig/engine/tick/EngineRuntime.h"

namespace keytrig::engine {

using namespace model;

int64_t MonotonicNowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SetTickIdealTimeNs(int64_t ns) {
    engineRuntime.tickIdealTimeNs.store(ns, std::memory_order_relaxed);
}

int64_t TickIdealTimeNs() {
    const int64_t ideal = engineRuntime.tickIdealTimeNs.load(std::memory_order_relaxed);
    // A stored 0 counts as not set.
    return ideal != 0 ? ideal : MonotonicNowNs();
}

int64_t TickGrid::Next(int64_t nowNs) {
    // A call 3 ms late still gets its own grid point; only beyond 10 ms either way does the grid
    // move to now.
    if (!anchored_ || nowNs - next_ > kMaxTickGridSkewNs || next_ - nowNs > kMaxTickGridSkewNs) {
        next_ = nowNs;
        anchored_ = true;
    }
    const int64_t ideal = next_;
    next_ += kTickPeriodNs;
    return ideal;
}

}  // namespace keytrig::engine
