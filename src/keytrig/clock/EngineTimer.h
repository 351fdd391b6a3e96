#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "keytrig/clock/EngineClock.h"
#include "keytrig/clock/RealtimePriority.h"
#include "keytrig/clock/TickTime.h"

namespace keytrig::clock {

// The tick's source: the engine's own clock, or PortTime when the environment variable
// KEYTRIG_TIMER is "porttime". Read at each start; any other value than "engine" or
// "porttime" ends the program with a message.
enum class TimerSource { EngineClock, PortTime };
inline constexpr const char* kTimerSourceVariable = "KEYTRIG_TIMER";

// Sees every timer call just before and just after its tick, on the timer thread. For
// measurements: it must not allocate, block or print.
class TickObserver {
  public:
    virtual ~TickObserver() = default;
    virtual void TimerStarted() noexcept {}  // a new 1 ms grid begins (a start, a park's end)
    // Ticks run in batches by an output's cycle (JACK's) instead: the batch's start against
    // its period's ideal start (negative: not measured), and how many ticks follow, each
    // inside BeforeTick and AfterTick. On the cycle's thread.
    virtual void CycleStarted(int64_t latenessNs, int ticks) noexcept {
        (void)latenessNs;
        (void)ticks;
    }
    virtual void BeforeTick() noexcept = 0;
    virtual void AfterTick() noexcept = 0;
};

// Called every millisecond on the timer's thread with the tick's ideal time.
using TimerTick = void (*)(void* user, int64_t idealNs);

// The 1 ms timer that runs an engine's tick. Every start and stop of the tick's time
// source goes through it, so the source can be changed in one place. A timer that cannot
// start ends the program with a message (exit code 1).
class EngineTimer {
  public:
    // With a run word, the engine clock parks while the word is 0 (see EngineClock); whoever
    // makes it nonzero calls Wake. PortTime is never parked.
    EngineTimer(TimerTick tick, void* user, const std::atomic<int32_t>* runWord = nullptr)
        : tick_(tick), user_(user), runWord_(runWord) {}
    ~EngineTimer() { Stop(); }
    EngineTimer(const EngineTimer&) = delete;
    EngineTimer& operator=(const EngineTimer&) = delete;

    void Start();
    void Stop();  // returns only when no tick runs any more
    // Ends a park of the engine clock after the run word became nonzero; never blocks.
    void Wake() noexcept { clock_.Wake(); }
    // While another source runs the engine's ticks (an output's cycle), the timer's own
    // calls skip the observer, which that source calls instead; without work of its own
    // for them (`keepCalling` false) the engine clock parks. Only while the timer is
    // stopped.
    void SetDrivenElsewhere(bool driven, bool keepCalling);
    bool DrivenElsewhere() const { return drivenElsewhere_; }
    TickObserver* Observer() const { return observer_.load(std::memory_order_acquire); }
    bool Running() const { return running_; }

    // Whether the source started last is PortTime, whose clock then stamps MIDI input.
    bool OnPortTime() const { return source_ == TimerSource::PortTime; }

    // What the timer runs on, for the user: "engine clock, real-time (SCHED_FIFO)", or
    // "PortTime timer, normal priority". The description adds, for a clock at normal
    // priority, what refused the others; the summary leaves that out.
    std::string Summary() const;
    std::string Description() const;
    ClockPriority Priority() const;

    // Replaces the ways the engine clock asks for priority (nullptr: the system's). For
    // tests; only while the timer is stopped.
    void SetPriorityRequests(const PriorityRequests* requests);
    // nullptr (the default) for none. Only while the timer is stopped.
    void SetTickObserver(TickObserver* observer);

    const EngineClock& Clock() const { return clock_; }

    // One tick as the timer runs it, inside the observer's calls: on the timer's thread,
    // or on a benchmark's while the timer is stopped.
    void RunTick(int64_t idealNs);

  private:
    static void OnClockTick(void* self, int64_t idealNs);
    static void OnPortTimeTick(int32_t timestamp, void* self);

    TimerTick tick_;
    void* user_;
    const std::atomic<int32_t>* runWord_;
    bool drivenElsewhere_ = false;
    int64_t parksSeen_ = 0;  // the clock thread's: a park ended begins a new grid
    EngineClock clock_;
    TimerSource source_ = TimerSource::EngineClock;
    bool running_ = false;
    PriorityOutcome clockPriority_;
    // PortTime calls the tick without its deadline: the ideal times come from this grid,
    // the timer thread's, restarted while the timer is stopped.
    TickGrid portTimeGrid_;
    const PriorityRequests* priorityRequests_ = &kSystemPriorityRequests;
    std::atomic<TickObserver*> observer_{nullptr};
};

}  // namespace keytrig::clock
