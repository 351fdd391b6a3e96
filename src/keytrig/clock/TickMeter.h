#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "keytrig/clock/EngineTimer.h"
#include "keytrig/clock/FastClock.h"

namespace keytrig::clock {

// Measures every timer call from inside the timer thread: its lateness against the ideal
// 1 ms grid, calls that come back to back (catch-up after a late call), the messages
// written, and the duration of every call that did work (read input or wrote a message);
// an idle pass is not timed, which keeps the meter to one clock reading per idle call.
// When an output's cycle runs the ticks in batches (JACK's), the lateness is each cycle's
// start against its period's ideal start, and the meter counts the ticks per cycle.
// Storage is fixed up front; the tick side neither allocates, locks nor prints. Any
// thread may take a Snapshot meanwhile.
class TickMeter final : public TickObserver {
  public:
    using Clock = int64_t (*)();  // steady nanoseconds
    // The counters of the engine that the timer ticks, read at each call.
    struct Counters {
        const std::atomic<uint64_t>* messagesSent;
        const std::atomic<uint64_t>* inputEventsRead;
    };

    static constexpr int64_t kBinNs = 10'000;  // lateness histogram: 10 us bins
    static constexpr int kBins = 2'000;        // up to 20 ms; later calls share the last bin
    static constexpr int64_t kBackToBackNs = 500'000;

    struct Snapshot {
        int64_t ticks = 0;
        double latenessP50Ms = 0;
        double latenessP99Ms = 0;
        double latenessMaxMs = 0;
        int64_t backToBack = 0;
        double longestTickMs = 0;
        uint64_t messages = 0;
        int64_t cycles = 0;  // batches an output's cycle ran, with their ticks
        int ticksPerCycleMin = 0;
        int ticksPerCycleMax = 0;
    };

    // Without a clock, the meter reads a FastClock of its own, which re-anchors on the
    // steady clock that the engine clock sleeps on, so the lateness it reports does not
    // drift with the error of the counter's measured rate.
    explicit TickMeter(Counters counters, Clock clock = nullptr);
    TickMeter(Counters counters, const FastClock& fastClock);

    void TimerStarted() noexcept override;
    void CycleStarted(int64_t latenessNs, int ticks) noexcept override;
    void BeforeTick() noexcept override;
    void AfterTick() noexcept override;

    Snapshot Take() const;
    static std::string FormatLine(const Snapshot& snapshot);

  private:
    static void Bump(std::atomic<int64_t>& counter, int64_t by = 1) noexcept {
        counter.store(counter.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
    }
    template <typename T>
    static void Raise(std::atomic<T>& maximum, T value) noexcept {
        if (value > maximum.load(std::memory_order_relaxed)) {
            maximum.store(value, std::memory_order_relaxed);
        }
    }

    int64_t Now() const noexcept { return clock_ != nullptr ? clock_() : fastClock_.NowNs(); }

    Counters counters_;
    Clock clock_;
    FastClock fastClock_;
    // Timer thread only.
    int64_t gridOrigin_ = 0;  // best estimate of the time of call 0 on the current grid
    int64_t callIndex_ = -1;  // calls since the grid began
    int64_t lastStart_ = 0;
    bool cycleDriven_ = false;  // since the last CycleStarted, until the timer starts again
    int64_t tickStart_ = 0;
    uint64_t messagesAtStart_ = 0;
    uint64_t inputAtStart_ = 0;
    // Written by the timer thread, read by anyone.
    std::atomic<int64_t> ticks_{0};
    std::atomic<int64_t> backToBack_{0};
    std::atomic<int64_t> maxLatenessNs_{0};
    std::atomic<int64_t> longestTickNs_{0};
    std::atomic<int64_t> messages_{0};
    std::atomic<int64_t> cycles_{0};
    std::atomic<int> ticksPerCycleMin_{0};
    std::atomic<int> ticksPerCycleMax_{0};
    std::atomic<int64_t> bins_[kBins] = {};
};

}  // namespace keytrig::clock
