/*
 * Gives a poll loop its wake-ups as file descriptors: an event that can be set, SIGINT and
 * SIGTERM, and standard input. WaitForEvents only reports what is ready and consumes nothing, so
 * an event stays ready until Reset. A constructor that fails leaves a negative descriptor, which
 * poll skips, and a message in error_.
 */
#include "keytrig/platform/EventWait.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace keytrig::platform {

namespace {
// Reads errno, so it must directly follow the failed call.
std::string Failed(const char* call) {
    return std::string(call) + " failed (" + std::strerror(errno) + ")";
}
}  // namespace

EventDescriptor::EventDescriptor() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) {
        error_ = Failed("eventfd");
    }
}

EventDescriptor::~EventDescriptor() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void EventDescriptor::Set() noexcept {
    const uint64_t one = 1;
    // Cannot block (EFD_NONBLOCK); a full counter still leaves the descriptor readable.
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

// One read clears the counter however often Set was called; at 0 it fails instead of blocking.
void EventDescriptor::Reset() noexcept {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t drained = read(fd_, &count, sizeof count);
}

StopSignalEvents::StopSignalEvents() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Unblocked, the signals would take their usual action instead of waiting in the descriptor.
    // Threads started afterwards inherit the mask.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0) {
        error_ = Failed("signalfd");
    }
}

StopSignalEvents::~StopSignalEvents() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

WaitOutcome WaitForEvents(const StopSignalEvents& stop, const EventDescriptor& event,
                          bool watchInput, int timeoutMs) {
    pollfd fds[] = {{stop.fd(), POLLIN, 0},
                    {event.fd(), POLLIN, 0},
                    {watchInput ? STDIN_FILENO : -1, POLLIN, 0}};
    WaitOutcome outcome;
    if (poll(fds, 3, timeoutMs) < 0) {
        // A wait cut short by a signal handler returns with nothing set and no error.
        if (errno != EINTR) {
            outcome.error = {errno, std::generic_category()};
        }
        return outcome;
    }
    // Nonzero also covers POLLHUP and POLLERR, so a closed input pipe wakes the caller too.
    outcome.stopSignal = fds[0].revents != 0;
    outcome.event = fds[1].revents != 0;
    outcome.input = fds[2].revents != 0;
    return outcome;
}

InputRead ReadStandardInput(std::span<char> into) {
    const ssize_t got = read(STDIN_FILENO, into.data(), into.size());
    if (got > 0) {
        return {static_cast<std::size_t>(got), false};
    }
    // EINTR and EAGAIN mean only that nothing was read this time; a read of 0 or another error
    // counts as the end.
    return {0, !(got < 0 && (errno == EINTR || errno == EAGAIN))};
}

}  // namespace keytrig::platform
