#pragma once

#include <cstdint>

#include "keytrig/clock/TickCatchUp.h"

namespace keytrig::clock {

// CLOCK_MONOTONIC nanoseconds: the time base of the ticks' ideal times and of the MIDI
// ports' message times.
int64_t MonotonicNowNs();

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

}  // namespace keytrig::clock
