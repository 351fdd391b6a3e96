#pragma once

#include <cstdint>

#include "keytrig/clock/TickCatchUp.h"

namespace keytrig::engine {

// The ideal time of the tick being run: the point of the 1 ms grid it stands for, however
// late its thread woke. Backends that schedule their output (JACK) stamp each message of
// a tick with it. Times are CLOCK_MONOTONIC nanoseconds.
int64_t MonotonicNowNs();

// The timer sets it before each tick (the engine clock to the tick's deadline, PortTime's
// tick from a TickGrid); TickIdealTimeNs gives the monotonic now until then.
void SetTickIdealTimeNs(int64_t ns);
int64_t TickIdealTimeNs();

// A 1 ms grid anchored at the first call after Restart, for a timer that does not give
// its deadlines (PortTime): each call gives the next grid point. A grid that has drifted
// more than kMaxTickGridSkewNs from the calls (a stalled timer, a clock step) starts again
// at now.
inline constexpr int64_t kMaxTickGridSkewNs = 10'000'000;

class TickGrid {
  public:
    void Restart() { anchored_ = false; }
    int64_t Next(int64_t nowNs);

  private:
    bool anchored_ = false;
    int64_t next_ = 0;
};

}  // namespace keytrig::engine
