#include "EngineTimer.h"

#include <atomic>

#include "PortTime.h"
#include "Sequencer.h"

namespace {
std::atomic<TickObserver*> tickObserver{nullptr};

void TimerCallback(PtTimestamp timestamp, void* userData) {
    TickObserver* observer = tickObserver.load(std::memory_order_acquire);
    if (observer == nullptr) {
        SequencerTick(timestamp, userData);
        return;
    }
    observer->BeforeTick();
    SequencerTick(timestamp, userData);
    observer->AfterTick();
}
}  // namespace

void StartEngineTimer() {
    Pt_Start(1, &TimerCallback, nullptr);
}

void StopEngineTimer() {
    Pt_Stop();
}

void SetTickObserver(TickObserver* observer) {
    tickObserver.store(observer, std::memory_order_release);
}
