#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <system_error>

namespace keytrig::platform {

// A descriptor that is readable from a Set until the next Reset (an eventfd), for a
// thread's wait or a toolkit's socket notifier. Set never allocates, locks or waits, and
// is safe in a signal handler.
class EventDescriptor {
  public:
    EventDescriptor();  // on failure fd() is -1 and error() says why
    ~EventDescriptor();
    EventDescriptor(const EventDescriptor&) = delete;
    EventDescriptor& operator=(const EventDescriptor&) = delete;

    int fd() const { return fd_; }
    const std::string& error() const { return error_; }

    void Set() noexcept;
    void Reset() noexcept;

  private:
    int fd_ = -1;
    std::string error_;
};

// SIGINT and SIGTERM as events to wait for: blocked in the calling thread, and so in every
// thread it starts afterwards. They stay blocked: the process is to end soon after one.
class StopSignalEvents {
  public:
    StopSignalEvents();  // on failure fd() is -1 and error() says why
    ~StopSignalEvents();
    StopSignalEvents(const StopSignalEvents&) = delete;
    StopSignalEvents& operator=(const StopSignalEvents&) = delete;

    int fd() const { return fd_; }
    const std::string& error() const { return error_; }

  private:
    int fd_ = -1;
    std::string error_;
};

struct WaitOutcome {
    bool stopSignal = false;  // a stop signal arrived
    bool event = false;       // the event descriptor is set
    bool input = false;       // standard input has something to read, or ended
    std::error_code error;    // the wait failed
};

// Waits at most `timeoutMs` for a stop signal, the event, or (when `watchInput`) standard
// input. A wait that a signal interrupted returns with nothing ready.
WaitOutcome WaitForEvents(const StopSignalEvents& stop, const EventDescriptor& event,
                          bool watchInput, int timeoutMs);

struct InputRead {
    std::size_t count = 0;
    bool ended = false;  // at the end of standard input, or it failed: read no more
};

// What standard input has now, at most `into.size()` bytes.
InputRead ReadStandardInput(std::span<char> into);

}  // namespace keytrig::platform
