/*
 * Gathers timing figures on the timer thread and turns them into a snapshot and a line of text for
 * other threads. BeforeTick and AfterTick bracket each tick, the first leaving the start time and
 * counter values that the second compares. CycleStarted comes ahead of a batch and switches
 * BeforeTick from measuring against the grid to just noting the start. The shared figures are
 * relaxed atomics with a single writer, so a snapshot taken during a tick may mix values from
 * before and after it.
 */
#include "keytrig/clock/TickMeter.h"

#include <algorithm>
#include <cstdio>

namespace keytrig::clock {

namespace {
constexpr int64_t kGridNs = 1'000'000;
}

TickMeter::TickMeter(Counters counters, Clock clock) : counters_(counters), clock_(clock) {}

// The clock is copied, so re-anchoring while the meter reads it never writes to the caller's
// object.
TickMeter::TickMeter(Counters counters, const FastClock& fastClock)
    : counters_(counters), clock_(nullptr), fastClock_(fastClock) {}

void TickMeter::TimerStarted() noexcept {
    // The next BeforeTick becomes call 0 and sets a new grid origin, so the time the timer stood
    // still is not counted as lateness. The totals go on.
    callIndex_ = -1;
    cycleDriven_ = false;
}

void TickMeter::CycleStarted(int64_t latenessNs, int ticks) noexcept {
    cycleDriven_ = true;
    const int64_t cycles = cycles_.load(std::memory_order_relaxed);
    // The minimum starts at 0, which no batch could go below, so the first cycle sets it outright.
    // This must come before cycles_ is bumped.
    if (cycles == 0 || ticks < ticksPerCycleMin_.load(std::memory_order_relaxed)) {
        ticksPerCycleMin_.store(ticks, std::memory_order_relaxed);
    }
    Raise(ticksPerCycleMax_, ticks);
    Bump(cycles_);
    // A negative lateness stays out of the histogram and the maximum, but its cycle and ticks are
    // still counted.
    if (latenessNs >= 0) {
        // 25,000 ns falls in bin 2; anything from 19.99 ms up lands in the last bin.
        Bump(bins_[std::min<int64_t>(latenessNs / kBinNs, kBins - 1)]);
        Raise(maxLatenessNs_, latenessNs);
    }
}

// The grid's origin is the earliest any call has come relative to its place on the grid,
// so a call is never measured early and the first call need not be on time.
void TickMeter::BeforeTick() noexcept {
    const int64_t now = Now();
    if (cycleDriven_) {
        tickStart_ = now;  // the cycle's start was measured; its ticks run back to back
        messagesAtStart_ = counters_.messagesSent->load(std::memory_order_relaxed);
        inputAtStart_ = counters_.inputEventsRead->load(std::memory_order_relaxed);
        return;
    }
    ++callIndex_;
    // The call's time moved back to where call 0 would have been. Calls at 100.3, 101.1 and 102.4
    // ms give 100.3, 100.1 and 100.4; the origin drops to 100.1 at the second, so the latenesses
    // are 0, 0 and 0.3 ms.
    const int64_t onGrid = now - callIndex_ * kGridNs;
    if (callIndex_ == 0) {
        gridOrigin_ = onGrid;
    } else {
        gridOrigin_ = std::min(gridOrigin_, onGrid);
        if (now - lastStart_ < kBackToBackNs) {
            Bump(backToBack_);
        }
    }
    const int64_t lateness = onGrid - gridOrigin_;
    Bump(bins_[std::min<int64_t>(lateness / kBinNs, kBins - 1)]);
    Raise(maxLatenessNs_, lateness);
    lastStart_ = now;
    tickStart_ = now;
    messagesAtStart_ = counters_.messagesSent->load(std::memory_order_relaxed);
    inputAtStart_ = counters_.inputEventsRead->load(std::memory_order_relaxed);
}

void TickMeter::AfterTick() noexcept {
    // Only the change during this tick counts, since the engine's counters run on from tick to
    // tick.
    const uint64_t written =
        counters_.messagesSent->load(std::memory_order_relaxed) - messagesAtStart_;
    if (written != 0 ||
        counters_.inputEventsRead->load(std::memory_order_relaxed) != inputAtStart_) {
        // The second clock reading is made only for a tick that did work.
        Raise(longestTickNs_, Now() - tickStart_);
        Bump(messages_, static_cast<int64_t>(written));
    }
    Bump(ticks_);
}

TickMeter::Snapshot TickMeter::Take() const {
    Snapshot s;
    s.ticks = ticks_.load(std::memory_order_relaxed);
    s.backToBack = backToBack_.load(std::memory_order_relaxed);
    s.latenessMaxMs = static_cast<double>(maxLatenessNs_.load(std::memory_order_relaxed)) / 1e6;
    s.longestTickMs = static_cast<double>(longestTickNs_.load(std::memory_order_relaxed)) / 1e6;
    s.messages = static_cast<uint64_t>(messages_.load(std::memory_order_relaxed));
    s.cycles = cycles_.load(std::memory_order_relaxed);
    s.ticksPerCycleMin = ticksPerCycleMin_.load(std::memory_order_relaxed);
    s.ticksPerCycleMax = ticksPerCycleMax_.load(std::memory_order_relaxed);
    // The bins are copied once and total is summed from the copy, so both percentiles rest on the
    // same counts while the timer thread goes on adding.
    int64_t counts[kBins];
    int64_t total = 0;
    for (int i = 0; i < kBins; ++i) {
        counts[i] = bins_[i].load(std::memory_order_relaxed);
        total += counts[i];
    }
    // A percentile is reported as the upper edge of its bin, capped by the maximum seen.
    auto percentile = [&](double q) {
        // The rank is rounded to the nearest whole sample. With samples of 12 and 25 us, p50 has
        // rank 1 and gives 0.02 ms, the upper edge of bin 1; p99 has rank 2 and gives 0.025 ms, as
        // the maximum caps the edge of 0.03.
        const int64_t rank = static_cast<int64_t>(q * static_cast<double>(total) + 0.5);
        int64_t seen = 0;
        for (int i = 0; i < kBins; ++i) {
            seen += counts[i];
            if (seen >= std::max<int64_t>(rank, 1)) {
                return std::min(static_cast<double>((i + 1) * kBinNs) / 1e6, s.latenessMaxMs);
            }
        }
        return s.latenessMaxMs;
    };
    if (total > 0) {
        s.latenessP50Ms = percentile(0.50);
        s.latenessP99Ms = percentile(0.99);
    }
    return s;
}

std::string TickMeter::FormatLine(const Snapshot& s) {
    char line[320];
    // A single cycle is enough to choose this form, which leaves out the back-to-back count
    // because cycle ticks never add to it.
    if (s.cycles > 0) {
        std::snprintf(line, sizeof line,
                      "ticks %lld in %lld JACK cycles (%d-%d a cycle)  cycle start lateness "
                      "p50 %.2f ms  p99 %.2f ms  max %.2f ms  longest tick %.3f ms  messages %llu",
                      static_cast<long long>(s.ticks), static_cast<long long>(s.cycles),
                      s.ticksPerCycleMin, s.ticksPerCycleMax, s.latenessP50Ms, s.latenessP99Ms,
                      s.latenessMaxMs, s.longestTickMs, static_cast<unsigned long long>(s.messages));
        return line;
    }
    std::snprintf(line, sizeof line,
                  "ticks %lld  lateness p50 %.2f ms  p99 %.2f ms  max %.2f ms  "
                  "back-to-back %lld  longest tick %.3f ms  messages %llu",
                  static_cast<long long>(s.ticks), s.latenessP50Ms, s.latenessP99Ms,
                  s.latenessMaxMs, static_cast<long long>(s.backToBack), s.longestTickMs,
                  static_cast<unsigned long long>(s.messages));
    return line;
}

}  // namespace keytrig::clock
