/*
 * Offers two ways to real-time scheduling for the calling thread: asking the kernel directly, or
 * asking rtkit over the system bus. The rtkit way reads the service's limits, lowers the process's
 * RLIMIT_RTTIME to fit them, and only then makes the request. Both fill `why` when they return
 * false.
 */
#include "keytrig/platform/RealtimeThread.h"

#include <sched.h>
#include <sys/resource.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace keytrig::platform {

namespace {
constexpr const char* kRtkitService = "org.freedesktop.RealtimeKit1";
constexpr const char* kRtkitObject = "/org/freedesktop/RealtimeKit1";
constexpr const char* kRtkitInterface = "org.freedesktop.RealtimeKit1";
constexpr uint64_t kBusTimeoutUsec = 2'000'000;  // a hung rtkit must not hold the start

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// Prefers the message of the bus's reply. Without one, `result` is a negative errno value, so its
// sign is turned for strerror.
std::string BusErrorText(const sd_bus_error& error, int result) {
    if (sd_bus_error_is_set(&error) != 0 && error.message != nullptr) {
        return error.message;
    }
    return ErrnoText(-result);
}

// rtkit's limits, with its defaults where it does not say.
struct RtkitLimits {
    long long rtTimeUsecMax = kDefaultRtkitRtTimeUsecMax;
    int maxPriority = 20;
};

RtkitLimits ReadRtkitLimits(sd_bus* bus) {
    RtkitLimits limits;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int64_t usec = 0;
    // A failed call or a value that is not positive leaves the default in place, so an unreachable
    // service still yields usable limits.
    if (sd_bus_get_property_trivial(bus, kRtkitService, kRtkitObject, kRtkitInterface,
                                    "RTTimeUSecMax", &error, 'x', &usec) >= 0 &&
        usec > 0) {
        limits.rtTimeUsecMax = usec;
    }
    // Also resets the error to its empty state, which lets the next call use it again.
    sd_bus_error_free(&error);
    int32_t maxPriority = 0;
    if (sd_bus_get_property_trivial(bus, kRtkitService, kRtkitObject, kRtkitInterface,
                                    "MaxRealtimePriority", &error, 'i', &maxPriority) >= 0 &&
        maxPriority > 0) {
        limits.maxPriority = maxPriority;
    }
    sd_bus_error_free(&error);
    return limits;
}

bool LimitRtTime(long long usecMax, std::string& why) {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0) {
        why = "getrlimit(RLIMIT_RTTIME): " + ErrnoText(errno);
        return false;
    }
    const rlim_t wanted = static_cast<rlim_t>(usecMax);
    // Limits are only lowered. With usecMax 200000, an unlimited hard limit becomes 200000 and one
    // of 100000 stays. An unprivileged process cannot raise its hard limit again afterwards.
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted) {
        limit.rlim_max = wanted;
    }
    // The soft limit must not exceed the hard one, or setrlimit refuses the pair.
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
    }
    if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
        why = "setrlimit(RLIMIT_RTTIME): " + ErrnoText(errno);
        return false;
    }
    return true;
}
}  // namespace

bool RequestSchedFifo(int priority, std::string& why) {
    sched_param param{};
    param.sched_priority = priority;
    // On Linux, 0 means the calling thread, not the whole process. The reset flag keeps threads
    // and children it creates from inheriting the real-time policy.
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) != 0) {
        why = ErrnoText(errno);
        return false;
    }
    return true;
}

bool RequestRtkit(int priority, std::string& why) {
    sd_bus* bus = nullptr;
    int result = sd_bus_open_system(&bus);
    if (result < 0) {
        why = "no system bus: " + ErrnoText(-result);
        return false;
    }
    sd_bus_set_method_call_timeout(bus, kBusTimeoutUsec);
    const RtkitLimits limits = ReadRtkitLimits(bus);
    bool granted = false;
    if (LimitRtTime(limits.rtTimeUsecMax, why)) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        // "tu" stands for a 64-bit and a 32-bit unsigned argument, hence the casts: the kernel's
        // thread id and the priority. The priority is capped, so 50 with a maximum of 20 asks for
        // 20.
        result = sd_bus_call_method(bus, kRtkitService, kRtkitObject, kRtkitInterface,
                                    "MakeThreadRealtime", &error, nullptr, "tu",
                                    static_cast<uint64_t>(gettid()),
                                    static_cast<uint32_t>(std::min(priority, limits.maxPriority)));
        granted = result >= 0;
        if (!granted) {
            why = BusErrorText(error, result);
        }
        sd_bus_error_free(&error);
    }
    sd_bus_flush_close_unref(bus);
    return granted;
}

}  // namespace keytrig::platform
