/*
 * Gives steady nanoseconds by scaling the processor's counter, or by asking the steady clock where
 * the counter is unusable. Construction fixes a first anchor that never moves and a current one.
 * NowNs extrapolates from the current anchor and, after about a second of counts, hands over to
 * Reanchor, which moves it and recomputes the rate.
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

namespace {
#if defined(__x86_64__)
uint64_t ReadTsc() {
    return __rdtsc();
}
#endif
}  // namespace

FastClock::FastClock() {
#if defined(__x86_64__)
    // The flag is bit 8 of EDX in CPUID leaf 0x80000007; returning here leaves usable_ false, so
    // NowNs reads the steady clock.
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid(0x80000007, &eax, &ebx, &ecx, &edx) == 0 || (edx & (1u << 8)) == 0) {
        return;  // no invariant TSC
    }
    sources_ = {&ReadTsc, &SteadyNowNs};
    const int64_t t0 = SteadyNowNs();
    const uint64_t c0 = __rdtsc();
    int64_t t1;
    do {
        t1 = SteadyNowNs();
    } while (t1 - t0 < 5'000'000);
    const uint64_t c1 = __rdtsc();
    if (c1 <= c0) {
        return;
    }
    Begin(c0, t0, static_cast<double>(t1 - t0) / static_cast<double>(c1 - c0));
    // Begin anchored both pairs at the start of the measurement; the current one moves to its end,
    // while the first stays as the base of later rates.
    count0_ = c1;
    ns0_ = t1;
#endif
}

FastClock::FastClock(Sources sources, double nsPerCount) : sources_(sources) {
    const uint64_t count = sources_.counter();
    Begin(count, sources_.reference(), nsPerCount);
}

void FastClock::Begin(uint64_t count, int64_t ns, double nsPerCount) {
    usable_ = true;
    firstCount_ = count;
    firstNs_ = ns;
    nsPerCount_ = nsPerCount;
    count0_ = count;
    ns0_ = ns;
    // At 0.5 ns a count this gives 2,000,000,000 counts.
    reanchorCounts_ = static_cast<uint64_t>(static_cast<double>(kReanchorNs) / nsPerCount);
}

int64_t FastClock::Reanchor(uint64_t count) const {
    const int64_t ns = sources_.reference();
    // Both differences must be positive, or the division would give a zero, negative or infinite
    // rate; otherwise the old rate stays and only the anchor moves.
    if (count > firstCount_ && ns > firstNs_) {
        nsPerCount_ = static_cast<double>(ns - firstNs_) / static_cast<double>(count - firstCount_);
        reanchorCounts_ = static_cast<uint64_t>(static_cast<double>(kReanchorNs) / nsPerCount_);
    }
    count0_ = count;
    ns0_ = ns;
    return ns;
}

int64_t FastClock::NowNs() const {
    if (!usable_) {
        return SteadyNowNs();
    }
    const uint64_t count = sources_.counter();
    // The subtraction is unsigned, so a count slightly below count0_ wraps to a huge value and
    // re-anchors instead of giving a wrong time.
    if (count - count0_ >= reanchorCounts_) {
        return Reanchor(count);
    }
    return ns0_ + static_cast<int64_t>(static_cast<double>(count - count0_) * nsPerCount_);
}

}  // namespace keytrig::clock
