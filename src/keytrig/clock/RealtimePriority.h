#pragma once

#include <string>

#include "keytrig/platform/RealtimeThread.h"

namespace keytrig::clock {

// The scheduling the engine clock's thread runs with, best first.
enum class ClockPriority { Normal, SchedFifo, Rtkit };

// Modest: below the sound server's and JACK's threads, within rtkit's default maximum (20).
inline constexpr int kClockRealtimePriority = 10;

// One way of making the calling thread real-time: true when granted; otherwise why not.
using PriorityRequest = bool (*)(int priority, std::string& why);

struct PriorityRequests {
    PriorityRequest schedFifo;
    PriorityRequest rtkit;
};

struct PriorityOutcome {
    ClockPriority priority = ClockPriority::Normal;
    std::string refusals;  // why the better ones were refused, "" when the first was granted
};

// SCHED_FIFO first, then rtkit, else normal priority; never fails.
PriorityOutcome RaiseCallingThread(const PriorityRequests& requests, int priority);

// SCHED_FIFO and rtkit, as the system offers them.
inline constexpr PriorityRequests kSystemPriorityRequests{&platform::RequestSchedFifo,
                                                          &platform::RequestRtkit};

// "real-time (SCHED_FIFO)", "real-time (rtkit)", "normal priority".
const char* PriorityText(ClockPriority priority);

}  // namespace keytrig::clock
