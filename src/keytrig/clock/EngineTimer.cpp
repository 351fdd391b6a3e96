/*
 * Puts one timer interface over two tick sources, the engine clock and PortTime, chosen from the
 * environment at each start. Both sources call back into static functions that end in RunTick,
 * which wraps the tick in the observer's calls. The engine clock brings its own ideal times, while
 * PortTime's are drawn from a grid kept here. Settings such as the observer and the priority
 * requests are plain hand-overs made while the timer is stopped. Start and stop failures end the
 * program with a message.
 */
#include "keytrig/clock/EngineTimer.h"

#include <cstdlib>
#include <cstring>

#include "keytrig/clock/PortTime.h"
#include "keytrig/midi/port/MidiSystem.h"

namespace keytrig::clock {

namespace {
// An unset or empty variable means the engine clock. The comparison is exact, so "PortTime" with
// capitals is refused.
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
    midi::FailWithMessage(text.c_str());
}

[[noreturn]] void TimerCannotStart(const std::string& why) {
    const std::string text = "The engine timer cannot start: " + why + ".";
    midi::FailWithMessage(text.c_str());
}
}  // namespace

void EngineTimer::RunTick(int64_t idealNs) {
    // Loaded once, so the calls before and after the tick go to the same observer.
    TickObserver* observer = observer_.load(std::memory_order_acquire);
    if (observer == nullptr || drivenElsewhere_) {
        tick_(user_, idealNs);
        return;
    }
    observer->BeforeTick();
    tick_(user_, idealNs);
    observer->AfterTick();
}

void EngineTimer::OnClockTick(void* self, int64_t idealNs) {
    auto& timer = *static_cast<EngineTimer*>(self);
    // A changed park count means the clock has anchored a new grid, and the observer hears of it
    // before that grid's first tick. While another source drives the engine the count is left
    // unseen, so the notice comes with the first tick after that ends.
    if (const int64_t parks = timer.clock_.Parks();
        parks != timer.parksSeen_ && !timer.drivenElsewhere_) {
        timer.parksSeen_ = parks;
        if (TickObserver* observer = timer.observer_.load(std::memory_order_acquire)) {
            observer->TimerStarted();
        }
    }
    timer.RunTick(idealNs);
}

void EngineTimer::OnPortTimeTick(int32_t /*timestamp*/, void* self) {
    auto& timer = *static_cast<EngineTimer*>(self);
    // PortTime's own timestamp is not used; the grid turns the present monotonic time into the
    // tick's ideal time.
    timer.RunTick(timer.portTimeGrid_.Next(MonotonicNowNs()));
}

void EngineTimer::Start() {
    source_ = ChosenSource();
    // Told before either source starts, so no tick of the new grid can reach the observer ahead of
    // this call.
    if (TickObserver* observer = observer_.load(std::memory_order_acquire)) {
        observer->TimerStarted();
    }
    if (source_ == TimerSource::PortTime) {
        // Must come before Pt_Start, whose callback draws from the grid on another thread as soon
        // as it runs.
        portTimeGrid_.Restart();
        // A PortTime that runs already has no tick, and a second Pt_Start would not add it.
        if (Pt_Started() != 0) {
            TimerCannotStart("PortTime is already running without the tick");
        }
        if (const PtError error = Pt_Start(1, &OnPortTimeTick, this); error != ptNoError) {
            TimerCannotStart("Pt_Start returned " + std::to_string(error));
        }
        running_ = true;
        return;
    }
    // The clock's park count goes on across restarts. Taking it before the thread exists means
    // only parks of this run count as new grids.
    parksSeen_ = clock_.Parks();
    ClockStart start = clock_.Start(&OnClockTick, this, *priorityRequests_, runWord_);
    if (!start.started) {
        TimerCannotStart(start.error);
    }
    clockPriority_ = std::move(start.priority);
    running_ = true;
}

void EngineTimer::Stop() {
    if (!running_) {
        return;
    }
    // A second Stop, such as the destructor's after an explicit one, then returns at the top.
    running_ = false;
    if (source_ == TimerSource::PortTime) {
        // Stopping a PortTime that is not running (ptAlreadyStopped) leaves no tick either.
        if (const PtError error = Pt_Stop(); error != ptNoError && error != ptAlreadyStopped) {
            const std::string text =
                "The engine timer cannot stop: Pt_Stop returned " + std::to_string(error) + ".";
            midi::FailWithMessage(text.c_str());
        }
        return;
    }
    clock_.Stop();
}

ClockPriority EngineTimer::Priority() const {
    // The stored priority may come from an earlier run on the engine clock, so it is not used for
    // PortTime.
    return source_ == TimerSource::EngineClock ? clockPriority_.priority : ClockPriority::Normal;
}

std::string EngineTimer::Summary() const {
    if (source_ == TimerSource::PortTime) {
        return "PortTime timer, normal priority";
    }
    return std::string("engine clock, ") + PriorityText(clockPriority_.priority);
}

std::string EngineTimer::Description() const {
    std::string text = Summary();
    // Refusals are added only at normal priority; if a higher one was granted, what refused the
    // others is left out.
    if (source_ == TimerSource::EngineClock && clockPriority_.priority == ClockPriority::Normal &&
        !clockPriority_.refusals.empty()) {
        text += " (" + clockPriority_.refusals + ")";
    }
    return text;
}

void EngineTimer::SetDrivenElsewhere(bool driven, bool keepCalling) {
    drivenElsewhere_ = driven;
    // The clock parks only when it is driven elsewhere and has no calls of its own to make. Driven
    // with keepCalling set, it ticks on without the observer.
    clock_.SetParked(driven && !keepCalling);
}

void EngineTimer::SetPriorityRequests(const PriorityRequests* requests) {
    priorityRequests_ = requests != nullptr ? requests : &kSystemPriorityRequests;
}

void EngineTimer::SetTickObserver(TickObserver* observer) {
    // Pairs with the acquire loads, so a thread that sees the pointer also sees the observer fully
    // set up.
    observer_.store(observer, std::memory_order_release);
}

}  // namespace keytrig::clock
