#pragma once

#include <string>

namespace keytrig::clock {

// The scheduling the engine clock's thread runs with, best first.
enum class ClockPriority { Normal, SchedFifo, Rtkit };

// Modest: below the sound server's and JACK's threads, within rtkit's default maximum (20).
inline constexpr int kClockRealtimePriority = 10;
// rtkit grants only to a process whose RLIMIT_RTTIME is set, at most its RTTimeUSecMax.
inline constexpr long long kDefaultRtkitRtTimeUsecMax = 200'000;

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

// The system's ways: sched_setscheduler(SCHED_FIFO | SCHED_RESET_ON_FORK) on the calling
// thread, and org.freedesktop.RealtimeKit1.MakeThreadRealtime on the system bus (the one
// DBUS_SYSTEM_BUS_ADDRESS names, if set), after lowering RLIMIT_RTTIME to what rtkit asks.
bool RequestSchedFifo(int priority, std::string& why);
bool RequestRtkit(int priority, std::string& why);
inline constexpr PriorityRequests kSystemPriorityRequests{&RequestSchedFifo, &RequestRtkit};

// "real-time (SCHED_FIFO)", "real-time (rtkit)", "normal priority".
const char* PriorityText(ClockPriority priority);

}  // namespace keytrig::clock
