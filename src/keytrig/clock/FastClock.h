#pragma once

#include <cstdint>

namespace keytrig::clock {

// A steady clock in nanoseconds that costs less than a clock_gettime: the processor's
// time-stamp counter where it runs at a constant rate (x86-64 with an invariant TSC),
// scaled by a rate measured against the steady clock when the object is made (5 ms);
// elsewhere the steady clock itself. A rate measured over 5 ms is some ppm off, so once a
// second of counts the clock re-anchors on the steady clock and measures the rate again
// over all the time since it was made: its distance from the steady clock stays below
// what one second's rate error adds up to, and shrinks as the run grows.
class FastClock {
  public:
    // A counter and the reference clock it is scaled to (CLOCK_MONOTONIC nanoseconds).
    struct Sources {
        uint64_t (*counter)();
        int64_t (*reference)();
    };
    static constexpr int64_t kReanchorNs = 1'000'000'000;

    FastClock();
    // Starts at the reference's time with a given rate, without measuring it (tests).
    FastClock(Sources sources, double nsPerCount);

    // Read by one thread at a time (the re-anchoring writes the object's state); never
    // allocates or locks.
    int64_t NowNs() const;

  private:
    void Begin(uint64_t count, int64_t ns, double nsPerCount);
    int64_t Reanchor(uint64_t count) const;

    Sources sources_{};
    bool usable_ = false;
    uint64_t firstCount_ = 0;
    int64_t firstNs_ = 0;
    mutable double nsPerCount_ = 0;
    mutable uint64_t count0_ = 0;
    mutable int64_t ns0_ = 0;
    mutable uint64_t reanchorCounts_ = 0;
};

// The steady clock (CLOCK_MONOTONIC) in nanoseconds.
int64_t SteadyNowNs();

}  // namespace keytrig::clock
