#pragma once

#include <cstdint>

namespace keytrig::clock {

// A steady clock in nanoseconds that costs less than a clock_gettime: the processor's
// time-stamp counter where it runs at a constant rate (x86-64 with an invariant TSC),
// scaled by a rate measured against the steady clock when the object is made (5 ms);
// elsewhere the steady clock itself.
class FastClock {
  public:
    FastClock();
    int64_t NowNs() const;

  private:
    bool usable_ = false;
    double nsPerTick_ = 0;
    uint64_t tsc0_ = 0;
    int64_t ns0_ = 0;
};

// The steady clock in nanoseconds.
int64_t SteadyNowNs();

}  // namespace keytrig::clock
