/*
 * Runs SequencerTick from PortTime's 1 ms callback, giving each tick its ideal time first and
 * bracketing it with the observer's calls when one is set.
 */
#include "EngineTimer.h"

#include <atomic>

#include "Sequencer.h"
#include "TickTime.h"

namespace {
std::atomic<TickObserver*> tickObserver{nullptr};
TickGrid tickGrid;  // the timer thread's, restarted while the timer is stopped
}  // namespace

void TimerTick(PtTimestamp timestamp, void* userData) {
    SetTickIdealTimeNs(tickGrid.Next(MonotonicNowNs()));
    // Loaded once per tick, so BeforeTick and AfterTick reach the same observer even if
    // SetTickObserver changes it in between.
    TickObserver* observer = tickObserver.load(std::memory_order_acquire);
    if (observer == nullptr) {
        SequencerTick(timestamp, userData);
        return;
    }
    observer->BeforeTick();
    SequencerTick(timestamp, userData);
    observer->AfterTick();
}

void StartEngineTimer() {
    if (TickObserver* observer = tickObserver.load(std::memory_order_acquire)) {
        observer->TimerStarted();
    }
    // Must come before Pt_Start: from then on the callback uses the grid on its own thread,
    // without a lock.
    tickGrid.Restart();
    Pt_Start(1, &TimerTick, nullptr);
}

void StopEngineTimer() {
    Pt_Stop();
}

void SetTickObserver(TickObserver* observer) {
    tickObserver.store(observer, std::memory_order_release);
}
