#pragma once

#include <string>

namespace keytrig::platform {

// rtkit grants only to a process whose RLIMIT_RTTIME is set, at most its RTTimeUSecMax.
inline constexpr long long kDefaultRtkitRtTimeUsecMax = 200'000;

// The system's ways of making the calling thread real-time at `priority`: true when
// granted, otherwise why not. sched_setscheduler(SCHED_FIFO | SCHED_RESET_ON_FORK); and
// org.freedesktop.RealtimeKit1.MakeThreadRealtime on the system bus (the one
// DBUS_SYSTEM_BUS_ADDRESS names, if set), after lowering RLIMIT_RTTIME to what rtkit asks.
bool RequestSchedFifo(int priority, std::string& why);
bool RequestRtkit(int priority, std::string& why);

}  // namespace keytrig::platform
