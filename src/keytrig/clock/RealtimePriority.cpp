/*
 * Tries the two requests in order, stops at the first one granted and gathers the reason of each
 * refusal on the way.
 */
#include "keytrig/clock/RealtimePriority.h"

namespace keytrig::clock {

PriorityOutcome RaiseCallingThread(const PriorityRequests& requests, int priority) {
    PriorityOutcome outcome;
    std::string why;
    if (requests.schedFifo(priority, why)) {
        outcome.priority = ClockPriority::SchedFifo;
        return outcome;
    }
    outcome.refusals = "SCHED_FIFO: " + why;
    // Emptied so that the rtkit request starts without the SCHED_FIFO reason, which refusals
    // already holds and keeps even if rtkit grants.
    why.clear();
    if (requests.rtkit(priority, why)) {
        outcome.priority = ClockPriority::Rtkit;
        return outcome;
    }
    outcome.refusals += "; rtkit: " + why;
    return outcome;
}

const char* PriorityText(ClockPriority priority) {
    switch (priority) {
        case ClockPriority::SchedFifo:
            return "real-time (SCHED_FIFO)";
        case ClockPriority::Rtkit:
            return "real-time (rtkit)";
        case ClockPriority::Normal:
            break;
    }
    return "normal priority";
}

}  // namespace keytrig::clock
