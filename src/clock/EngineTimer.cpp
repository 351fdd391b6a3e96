/*
 * Runs SequencerTick every millisecond from one of two sources. StartEngineTimer picks the source
 * from the environment and keeps it in `runningSource`; the tick, the stop, the time procedure and
 * the texts follow that variable and not the environment, so a changed KEYTRIG_TIMER takes effect
 * at the next start. Both sources call TimerTick, which puts the observer's calls around the
 * sequencer's.
 */
#include "keytrig/clock/EngineTimer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "keytrig/clock/EngineClock.h"
#include "keytrig/clock/TickTime.h"
#include "keytrig/engine/tick/EngineRuntime.h"
#include "keytrig/engine/tick/Sequencer.h"
#include "keytrig/midi/portmidi/PmChecks.h"

namespace keytrig::engine {

using namespace model;

namespace {
// Set by the user-interface thread at each start.
TimerSource runningSource = TimerSource::EngineClock;
// What the last successful engine clock start was granted. It keeps that value while PortTime
// runs, so readers check `runningSource` first.
PriorityOutcome clockPriority;
// PortTime calls the tick without its deadline: the ideal times come from this grid,
// the timer thread's, restarted while the timer is stopped. The engine clock sets them
// itself.
TickGrid portTimeGrid;
const PriorityRequests* priorityRequests = &kSystemPriorityRequests;

// Unset and empty both mean the engine clock. The comparison is case-sensitive, so "PortTime" ends
// the program.
TimerSource ChosenSource() {
    const char* value = std::getenv(kTimerSourceVariable);
    if (value == nullptr || *value == '\0' || std::strcmp(value, "engine") == 0) {
        return TimerSource::EngineClock;
    }
    if (std::strcmp(value, "porttime") == 0) {
        return TimerSource::PortTime;
    }
    const std::string text = std::string(kTimerSourceVariable) +
                             " must be \"engine\" or \"porttime\", not \"" + value + "\".";
    FailWithMessage(text.c_str());
}

[[noreturn]] void TimerCannotStart(const std::string& why) {
    const std::string text = "The engine timer cannot start: " + why + ".";
    FailWithMessage(text.c_str());
}
}  // namespace

void TimerTick(PtTimestamp timestamp, void* userData) {
    if (runningSource == TimerSource::PortTime) {
        // Set before the observer and the sequencer are called, so this tick's ideal time is in
        // place for both.
        SetTickIdealTimeNs(portTimeGrid.Next(MonotonicNowNs()));
    }
    // Loaded once, so BeforeTick and AfterTick go to the same observer; the acquire pairs with the
    // release in SetTickObserver.
    TickObserver* observer = engineRuntime.tickObserver.load(std::memory_order_acquire);
    if (observer == nullptr) {
        SequencerTick(timestamp, userData);
        return;
    }
    observer->BeforeTick();
    SequencerTick(timestamp, userData);
    observer->AfterTick();
}

void StartEngineTimer() {
    runningSource = ChosenSource();
    if (TickObserver* observer = engineRuntime.tickObserver.load(std::memory_order_acquire)) {
        observer->TimerStarted();
    }
    if (runningSource == TimerSource::PortTime) {
        // Restarted before Pt_Start, since the timer thread may tick at once and takes its ideal
        // times from the grid.
        portTimeGrid.Restart();
        // A PortTime that runs already has no tick, and a second Pt_Start would not add it.
        if (Pt_Started() != 0) {
            TimerCannotStart("PortTime is already running without the tick");
        }
        if (const PtError error = Pt_Start(1, &TimerTick, nullptr); error != ptNoError) {
            TimerCannotStart("Pt_Start returned " + std::to_string(error));
        }
        return;
    }
    ClockStart start = StartEngineClock(&TimerTick, *priorityRequests);
    if (!start.started) {
        TimerCannotStart(start.error);
    }
    // Written while the clock already ticks; TimerTick does not read it.
    clockPriority = std::move(start.priority);
}

void StopEngineTimer() {
    if (runningSource == TimerSource::PortTime) {
        // Stopping a PortTime that is not running (ptAlreadyStopped) leaves no tick either.
        if (const PtError error = Pt_Stop(); error != ptNoError && error != ptAlreadyStopped) {
            const std::string text =
                "The engine timer cannot stop: Pt_Stop returned " + std::to_string(error) + ".";
            FailWithMessage(text.c_str());
        }
        return;
    }
    StopEngineClock();
}

PmTimeProcPtr EngineTimerTimeProc() {
    return runningSource == TimerSource::EngineClock ? &EngineClockTimeProc : nullptr;
}

// No priority is asked for PortTime, so it counts as Normal whatever an earlier engine clock was
// granted.
ClockPriority EngineTimerPriority() {
    return runningSource == TimerSource::EngineClock ? clockPriority.priority
                                                     : ClockPriority::Normal;
}

std::string EngineTimerSummary() {
    if (runningSource == TimerSource::PortTime) {
        return "PortTime timer, normal priority";
    }
    return std::string("engine clock, ") + PriorityText(clockPriority.priority);
}

std::string EngineTimerDescription() {
    std::string text = EngineTimerSummary();
    if (runningSource == TimerSource::EngineClock &&
        clockPriority.priority == ClockPriority::Normal && !clockPriority.refusals.empty()) {
        text += " (" + clockPriority.refusals + ")";
    }
    return text;
}

void SetClockPriorityRequests(const PriorityRequests* requests) {
    // The pointer is kept and used again at each engine clock start, so the object must outlive
    // those starts or be replaced first.
    priorityRequests = requests != nullptr ? requests : &kSystemPriorityRequests;
}

void SetTickObserver(TickObserver* observer) {
    engineRuntime.tickObserver.store(observer, std::memory_order_release);
}

}  // namespace keytrig::engine
