/*
 * Calls a tick at fixed points on CLOCK_MONOTONIC from a thread of its own. StartEngineClock
 * leaves the tick and the priority requests in shared state, creates the thread and waits for its
 * report. RunClock then sleeps to one deadline after another and lets PlanTicks decide how many
 * ticks a wake owes. StopEngineClock sets a flag and joins. Start and stop share the plain
 * `running` flag, so they must not be called from two threads at once.
 */
#include "keytrig/clock/EngineClock.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "keytrig/clock/TickCatchUp.h"
#include "keytrig/clock/TickTime.h"
#include "keytrig/midi/portmidi/PmChecks.h"

namespace keytrig::engine {

namespace {
constexpr int64_t kNsPerSecond = 1'000'000'000;

// The running clock's state. Written by the starter before the thread exists and read by
// the thread; `stopRequested` and `droppedTicks` are shared while it runs.
struct ClockThreadState {
    ClockTick tick = nullptr;
    const PriorityRequests* requests = nullptr;
    pthread_t thread{};
    bool running = false;
    std::atomic<bool> stopRequested{false};
    std::atomic<int64_t> droppedTicks{0};
    std::atomic<int64_t> gridOriginNs{0};
    // The thread's report that it ticks (or why it cannot), for the starter.
    std::mutex reportMutex;
    std::condition_variable reported;
    bool hasReport = false;
    ClockStart report;
};
ClockThreadState engineClock;

bool ReadMonotonic(int64_t& ns) {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        return false;
    }
    ns = static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
    return true;
}

// Fixed at the first call. StartEngineClock calls it before creating the thread, so the origin is
// no later than the first deadline and tick times do not start below 0.
int64_t MonotonicOrigin() {
    static const int64_t origin = [] {
        int64_t ns = 0;
        return ReadMonotonic(ns) ? ns : 0;
    }();
    return origin;
}

void Report(ClockStart start) {
    std::lock_guard<std::mutex> lock(engineClock.reportMutex);
    engineClock.report = std::move(start);
    // The flag outlasts the notification, so a report made before the starter waits is still
    // found.
    engineClock.hasReport = true;
    engineClock.reported.notify_one();
}

[[noreturn]] void ClockFailed(const char* call, int error) {
    const std::string text = std::string("The engine clock stopped: ") + call + " failed (" +
                             std::strerror(error) + ").";
    FailWithMessage(text.c_str());
}

void* RunClock(void*) {
    ClockStart start;
    start.priority = RaiseCallingThread(*engineClock.requests, kClockRealtimePriority);
    int64_t deadline = 0;
    if (!ReadMonotonic(deadline)) {
        start.error =
            std::string("clock_gettime(CLOCK_MONOTONIC) failed (") + std::strerror(errno) + ")";
        Report(std::move(start));
        return nullptr;
    }
    const int64_t origin = MonotonicOrigin();
    engineClock.gridOriginNs.store(deadline, std::memory_order_relaxed);
    deadline += kTickPeriodNs;
    start.started = true;
    Report(std::move(start));

    while (!engineClock.stopRequested.load(std::memory_order_acquire)) {
        const timespec until{static_cast<time_t>(deadline / kNsPerSecond),
                             static_cast<long>(deadline % kNsPerSecond)};
        // Sleeping to an absolute time keeps the ticks' own running time from adding up as drift.
        // The call returns its error instead of setting errno; after EINTR the clock is read and
        // the plan made as for any wake.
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
            engineClock.droppedTicks.fetch_add(plan.droppedTicks, std::memory_order_relaxed);
            // Ticks were given up, so the grid moves: with now at 50 ms the origin becomes 49 ms,
            // and the new grid's first tick is due at 50 ms.
            engineClock.gridOriginNs.store(now - kTickPeriodNs, std::memory_order_relaxed);
        }
        // The stop flag is looked at between catch-up ticks too, so a stop does not wait for the
        // whole batch.
        for (int i = 0;
             i < plan.ticks && !engineClock.stopRequested.load(std::memory_order_acquire); ++i) {
            // When catching up, three ticks from a deadline of 10 ms are due at 10, 11 and 12 ms.
            // After a drop the old deadlines no longer count and the due time is now.
            const int64_t due = plan.droppedTicks != 0 ? now : deadline + i * kTickPeriodNs;
            SetTickIdealTimeNs(due);
            engineClock.tick(static_cast<int32_t>((due - origin) / kTickPeriodNs), nullptr);
        }
        deadline = plan.nextDeadlineNs;
    }
    return nullptr;
}
}  // namespace

ClockStart StartEngineClock(ClockTick tick, const PriorityRequests& requests) {
    if (engineClock.running) {
        return {false, "the engine clock is already running", {}};
    }
    engineClock.tick = tick;
    // Only a pointer is kept, but the thread uses it before it reports, and this function waits
    // for that report.
    engineClock.requests = &requests;
    engineClock.stopRequested.store(false, std::memory_order_relaxed);
    engineClock.hasReport = false;
    MonotonicOrigin();
    const int created = pthread_create(&engineClock.thread, nullptr, &RunClock, nullptr);
    if (created != 0) {
        return {
            false, std::string("cannot create its thread (") + std::strerror(created) + ")", {}};
    }
    ClockStart start;
    {
        std::unique_lock<std::mutex> lock(engineClock.reportMutex);
        engineClock.reported.wait(lock, [] { return engineClock.hasReport; });
        start = engineClock.report;
    }
    if (!start.started) {
        pthread_join(engineClock.thread, nullptr);
        return start;
    }
    engineClock.running = true;
    return start;
}

void StopEngineClock() {
    if (!engineClock.running) {
        return;
    }
    // A tick must not call this: the clock's thread would be joining itself.
    engineClock.stopRequested.store(true, std::memory_order_release);
    pthread_join(engineClock.thread, nullptr);
    engineClock.running = false;
}

int32_t EngineClockMs() {
    int64_t now = 0;
    ReadMonotonic(now);
    return static_cast<int32_t>((now - MonotonicOrigin()) / kTickPeriodNs);
}

int32_t EngineClockTimeProc(void*) {
    return EngineClockMs();
}

int64_t EngineClockDroppedTicks() {
    return engineClock.droppedTicks.load(std::memory_order_relaxed);
}

int64_t EngineClockGridOriginNs() {
    return engineClock.gridOriginNs.load(std::memory_order_relaxed);
}

}  // namespace keytrig::engine
