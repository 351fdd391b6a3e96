#pragma once

#include "PortTime.h"

// The 1 ms timer that runs SequencerTick. Every start and stop of the tick's time source
// goes through these two, so the source can be changed in one place.
void StartEngineTimer();
void StopEngineTimer();  // returns only when no tick runs any more

// Sees every timer call just before and just after its SequencerTick, on the timer
// thread. For measurements: it must not allocate, block or print.
class TickObserver {
  public:
    virtual ~TickObserver() = default;
    virtual void TimerStarted() noexcept {}  // a new 1 ms grid begins
    virtual void BeforeTick() noexcept = 0;
    virtual void AfterTick() noexcept = 0;
};

// nullptr (the default) for none. Install and remove it only while the timer is stopped.
void SetTickObserver(TickObserver* observer);

// What PortTime calls every millisecond: SequencerTick, inside the observer's calls.
void TimerTick(PtTimestamp timestamp, void* userData);
