#include "keytrig/clock/FastClock.h"

#include <chrono>

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace keytrig::engine {

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

struct TscScale {
    bool usable = false;
    double nsPerTick = 0;
    uint64_t tsc0 = 0;
    int64_t ns0 = 0;
};

TscScale Calibrate() {
    TscScale scale;
#if defined(__x86_64__)
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid(0x80000007, &eax, &ebx, &ecx, &edx) == 0 || (edx & (1u << 8)) == 0) {
        return scale;  // no invariant TSC
    }
    const int64_t t0 = SteadyNowNs();
    const uint64_t c0 = __rdtsc();
    int64_t t1;
    do {
        t1 = SteadyNowNs();
    } while (t1 - t0 < 5'000'000);
    const uint64_t c1 = __rdtsc();
    if (c1 <= c0) {
        return scale;
    }
    scale.usable = true;
    scale.nsPerTick = static_cast<double>(t1 - t0) / static_cast<double>(c1 - c0);
    scale.tsc0 = c1;
    scale.ns0 = t1;
#endif
    return scale;
}
}  // namespace

int64_t FastClockNs() {
    static const TscScale scale = Calibrate();
#if defined(__x86_64__)
    if (scale.usable) {
        return scale.ns0 +
               static_cast<int64_t>(static_cast<double>(__rdtsc() - scale.tsc0) * scale.nsPerTick);
    }
#endif
    return SteadyNowNs();
}

}  // namespace keytrig::engine
