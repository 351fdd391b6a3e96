#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <string>

#include "keytrig/clock/RealtimePriority.h"

namespace keytrig::clock {

// Called once per tick on the clock's thread with the tick's ideal time: the point of the
// 1 ms grid it stands for (CLOCK_MONOTONIC nanoseconds), however late the thread woke.
using ClockTick = void (*)(void* user, int64_t idealNs);

struct ClockStart {
    bool started = false;
    std::string error;         // why not, when not started
    PriorityOutcome priority;  // what the thread was granted
};

// The engine's own 1 ms clock: one thread that sleeps on CLOCK_MONOTONIC to absolute
// deadlines of a grid anchored at its start, and calls the tick once per deadline (late
// wakes catch up as PlanTicks says). It never reads the wall clock.
//
// Given a run word, the thread parks while the word is 0 (no tick could do work), and
// while its owner parks it (SetParked): after
// a wake's ticks it waits on a semaphore instead of the next deadline, until Wake or Stop
// (and looks again every kParkLookNs, so a missed wake costs time, never the program).
// It comes back with a tick at once and a grid anchored there.
class EngineClock {
  public:
    EngineClock() = default;
    ~EngineClock() { Stop(); }
    EngineClock(const EngineClock&) = delete;
    EngineClock& operator=(const EngineClock&) = delete;

    // Asks for priority on the new thread, anchors the grid, and returns once the thread
    // is ticking or has failed.
    ClockStart Start(ClockTick tick, void* user, const PriorityRequests& requests,
                     const std::atomic<int32_t>* runWord = nullptr);
    // Ends a park: called by any thread after it made the run word nonzero. Never blocks.
    void Wake() noexcept;
    // Parks the thread whatever the run word says (another source runs the ticks), or
    // lets the run word decide again; any thread, never blocks.
    void SetParked(bool parked) noexcept;
    // Returns only when no tick runs any more. Does nothing when the clock is not running.
    void Stop();
    bool Running() const { return running_; }

    // CLOCK_MONOTONIC nanoseconds one period before the running grid's first deadline:
    // tick k (from 0) is due at this plus (k + 1) ms until a late wake moves the grid.
    int64_t GridOriginNs() const { return gridOriginNs_.load(std::memory_order_relaxed); }
    // Ticks given up because a wake came too late to catch up, since the object was made.
    int64_t DroppedTicks() const { return droppedTicks_.load(std::memory_order_relaxed); }
    // Times the thread parked, and parks that ended by the periodic look rather than a
    // wake, since the object was made.
    int64_t Parks() const { return parks_.load(std::memory_order_relaxed); }
    int64_t ParkLooks() const { return parkLooks_.load(std::memory_order_relaxed); }

    static constexpr int64_t kParkLookNs = 1'000'000'000;

  private:
    static void* Run(void* self);
    void Report(ClockStart start);
    // Sleeps while the run word is 0; whether it slept.
    bool ParkWhileIdle();

    ClockTick tick_ = nullptr;
    void* user_ = nullptr;
    const PriorityRequests* requests_ = nullptr;
    pthread_t thread_{};
    bool running_ = false;
    std::atomic<bool> stopRequested_{false};
    std::atomic<int64_t> droppedTicks_{0};
    std::atomic<int64_t> gridOriginNs_{0};
    const std::atomic<int32_t>* runWord_ = nullptr;
    std::atomic<bool> parkedByOwner_{false};
    std::counting_semaphore<> wakes_{0};  // a token from every Wake and Stop
    std::atomic<int64_t> parks_{0};
    std::atomic<int64_t> parkLooks_{0};
    // The thread's report that it ticks (or why it cannot), for the starter.
    std::mutex reportMutex_;
    std::condition_variable reported_;
    bool hasReport_ = false;
    ClockStart report_;
};

}  // namespace keytrig::clock
