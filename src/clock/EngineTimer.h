#pragma once

#include <portmidi.h>

#include <string>

#include "keytrig/clock/PortTime.h"
#include "keytrig/clock/RealtimePriority.h"

namespace keytrig::engine {

// The 1 ms timer that runs SequencerTick. Every start and stop of the tick's time source
// goes through these two, so the source can be changed in one place. A timer that cannot
// start ends the program with a message (exit code 1).
void StartEngineTimer();
void StopEngineTimer();  // returns only when no tick runs any more

// The tick's source: the engine's own clock, or PortTime when the environment variable
// KEYTRIG_TIMER is "porttime". Read at each start; any other value than "engine" or
// "porttime" ends the program with a message.
enum class TimerSource { EngineClock, PortTime };
inline constexpr const char* kTimerSourceVariable = "KEYTRIG_TIMER";

// The time procedure MIDI streams are opened with: the engine clock's, or nullptr for
// PortTime's own (with which PortMidi starts PortTime if it is not running).
PmTimeProcPtr EngineTimerTimeProc();

// What the timer runs on, for the user: "engine clock, real-time (SCHED_FIFO)", or "PortTime
// timer, normal priority". The description adds, for a clock at normal priority, what
// refused the others; the summary leaves that out.
std::string EngineTimerSummary();
std::string EngineTimerDescription();
ClockPriority EngineTimerPriority();

// Replaces the ways the engine clock asks for priority (nullptr: the system's). For tests;
// only while the timer is stopped.
void SetClockPriorityRequests(const PriorityRequests* requests);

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

// What the timer calls every millisecond: SequencerTick, inside the observer's calls.
void TimerTick(PtTimestamp timestamp, void* userData);

}  // namespace keytrig::engine
