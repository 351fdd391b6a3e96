/*
 * Derives steady-clock nanoseconds from the processor's tick counter by reading both clocks twice,
 * about 5 ms apart. The later pair becomes the origin, the slope the rate, and NowNs extrapolates
 * from them; while usable_ is false it asks the steady clock instead.
 */
#include "keytrig/clock/FastClock.h"

#include <chrono>

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace keytrig::clock {

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

FastClock::FastClock() {
#if defined(__x86_64__)
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid(0x80000007, &eax, &ebx, &ecx, &edx) == 0 || (edx & (1u << 8)) == 0) {
        return;  // no invariant TSC
    }
    const int64_t t0 = SteadyNowNs();
    const uint64_t c0 = __rdtsc();
    int64_t t1;
    do {
        t1 = SteadyNowNs();
    } while (t1 - t0 < 5'000'000);
    const uint64_t c1 = __rdtsc();
    // Equal readings would make the division below divide by zero, and a lower c1 would wrap.
    if (c1 <= c0) {
        return;
    }
    usable_ = true;
    nsPerTick_ = static_cast<double>(t1 - t0) / static_cast<double>(c1 - c0);
    tsc0_ = c1;
    ns0_ = t1;
#endif
}

int64_t FastClock::NowNs() const {
#if defined(__x86_64__)
    if (usable_) {
        // At 0.5 ns per tick, 3000 ticks after tsc0_ give ns0_ + 1500.
        return ns0_ + static_cast<int64_t>(static_cast<double>(__rdtsc() - tsc0_) * nsPerTick_);
    }
#endif
    return SteadyNowNs();
}

}  // namespace keytrig::clock
