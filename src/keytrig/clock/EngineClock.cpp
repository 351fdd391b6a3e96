/*
 * Drives a tick callback from a thread of its own that sleeps to absolute deadlines, so the time a
 * tick takes does not add up as drift. Start hands over the callback and waits for the thread's
 * report. The thread then loops: park if idle, sleep, plan the ticks that are due, run them, and
 * move the deadline. Other threads reach it through atomics and a semaphore, and Stop sets its
 * flag, wakes the thread and joins it.
 */
#include "keytrig/clock/EngineClock.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "keytrig/clock/TickCatchUp.h"
#include "keytrig/midi/port/MidiSystem.h"

namespace keytrig::clock {

namespace {
constexpr int64_t kNsPerSecond = 1'000'000'000;

bool ReadMonotonic(int64_t& ns) {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        return false;
    }
    ns = static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
    return true;
}

[[noreturn]] void ClockFailed(const char* call, int error) {
    const std::string text = std::string("The engine clock stopped: ") + call + " failed (" +
                             std::strerror(error) + ").";
    midi::FailWithMessage(text.c_str());
}
}  // namespace

// The flag is set under the mutex together with the report, so the waiting starter cannot miss it
// or see half a report.
void EngineClock::Report(ClockStart start) {
    std::lock_guard<std::mutex> lock(reportMutex_);
    report_ = std::move(start);
    hasReport_ = true;
    reported_.notify_one();
}

void EngineClock::Wake() noexcept {
    wakes_.release();
}

void EngineClock::SetParked(bool parked) noexcept {
    // Stored before the wake, so the thread that takes the token sees the new value when it looks
    // again.
    parkedByOwner_.store(parked, std::memory_order_seq_cst);
    if (!parked) {
        Wake();
    }
}

// A Wake that follows a store the look missed leaves a token for the wait, which then
// returns at once; a token of an earlier Wake costs one more look.
bool EngineClock::ParkWhileIdle() {
    // Without a run word the thread does not park, whatever SetParked asked for.
    if (runWord_ == nullptr) {
        return false;
    }
    bool parked = false;
    for (;;) {
        if (stopRequested_.load(std::memory_order_seq_cst) ||
            (runWord_->load(std::memory_order_seq_cst) != 0 &&
             !parkedByOwner_.load(std::memory_order_seq_cst))) {
            return parked;
        }
        // Counts the park once, however many looks it lasts. The result also tells Run that time
        // has passed and its deadline is stale.
        if (!parked) {
            parked = true;
            parks_.fetch_add(1, std::memory_order_relaxed);
        }
        if (!wakes_.try_acquire_for(std::chrono::nanoseconds(kParkLookNs))) {
            parkLooks_.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

void* EngineClock::Run(void* self) {
    EngineClock& clock = *static_cast<EngineClock*>(self);
    ClockStart start;
    // Done before the first clock reading, so the time spent asking for priority does not make the
    // first tick late.
    start.priority = RaiseCallingThread(*clock.requests_, kClockRealtimePriority);
    int64_t deadline = 0;
    if (!ReadMonotonic(deadline)) {
        start.error =
            std::string("clock_gettime(CLOCK_MONOTONIC) failed (") + std::strerror(errno) + ")";
        clock.Report(std::move(start));
        return nullptr;
    }
    clock.gridOriginNs_.store(deadline, std::memory_order_relaxed);
    deadline += kTickPeriodNs;
    start.started = true;
    clock.Report(std::move(start));

    while (!clock.stopRequested_.load(std::memory_order_acquire)) {
        if (clock.ParkWhileIdle()) {
            // The deadline becomes the present moment, so the next sleep returns at once and the
            // tick follows. The origin lies one period earlier, which keeps tick 0 due at origin
            // plus 1 ms.
            if (!ReadMonotonic(deadline)) {
                ClockFailed("clock_gettime", errno);
            }
            clock.gridOriginNs_.store(deadline - kTickPeriodNs, std::memory_order_relaxed);
            continue;  // stopped, or a tick due now on a grid anchored here
        }
        const timespec until{static_cast<time_t>(deadline / kNsPerSecond),
                             static_cast<long>(deadline % kNsPerSecond)};
        // This call returns its error number instead of setting errno. A sleep cut short by a
        // signal is no failure: the time is read again and the plan is made from that.
        const int slept = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        if (slept != 0 && slept != EINTR) {
            ClockFailed("clock_nanosleep", slept);
        }
        int64_t now = 0;
        if (!ReadMonotonic(now)) {
            ClockFailed("clock_gettime", errno);
        }
        const TickPlan plan = PlanTicks(deadline, now);
        if (plan.droppedTicks != 0) {
            clock.droppedTicks_.fetch_add(plan.droppedTicks, std::memory_order_relaxed);
            // After dropped ticks the old grid is given up and a new one is anchored at the
            // present time.
            clock.gridOriginNs_.store(now - kTickPeriodNs, std::memory_order_relaxed);
        }
        // The stop flag is read between ticks too, so Stop need not wait for a whole catch-up
        // batch.
        for (int i = 0; i < plan.ticks && !clock.stopRequested_.load(std::memory_order_acquire);
             ++i) {
            // Ticks that catch up keep their own grid times: a deadline of 10 ms and three ticks
            // give 10, 11 and 12 ms. After a drop they get the present time.
            const int64_t due = plan.droppedTicks != 0 ? now : deadline + i * kTickPeriodNs;
            clock.tick_(clock.user_, due);
        }
        deadline = plan.nextDeadlineNs;
    }
    return nullptr;
}

// The requests are read only before the thread's report, so they must live until this returns. The
// run word and user data are used while the clock runs and must outlive it.
ClockStart EngineClock::Start(ClockTick tick, void* user, const PriorityRequests& requests,
                              const std::atomic<int32_t>* runWord) {
    if (running_) {
        return {false, "the engine clock is already running", {}};
    }
    tick_ = tick;
    user_ = user;
    requests_ = &requests;
    runWord_ = runWord;
    stopRequested_.store(false, std::memory_order_relaxed);
    hasReport_ = false;
    const int created = pthread_create(&thread_, nullptr, &Run, this);
    if (created != 0) {
        return {
            false, std::string("cannot create its thread (") + std::strerror(created) + ")", {}};
    }
    ClockStart start;
    {
        std::unique_lock<std::mutex> lock(reportMutex_);
        reported_.wait(lock, [this] { return hasReport_; });
        start = report_;
    }
    if (!start.started) {
        // The failed thread has already returned and is joined here. As running_ stays false, Stop
        // does nothing and Start may be called again.
        pthread_join(thread_, nullptr);
        return start;
    }
    running_ = true;
    return start;
}

void EngineClock::Stop() {
    if (!running_) {
        return;
    }
    // The flag is set before the wake; without the wake a parked thread would notice it only at
    // its next periodic look.
    stopRequested_.store(true, std::memory_order_seq_cst);
    Wake();
    pthread_join(thread_, nullptr);
    running_ = false;
}

}  // namespace keytrig::clock
