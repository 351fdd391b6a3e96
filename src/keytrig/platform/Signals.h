#pragma once

#include <cstddef>

namespace keytrig::platform {

// The stop signals: SIGINT, SIGTERM and SIGHUP (Ctrl+C, kill, a terminal that closed).

// Blocks the stop signals in the calling thread while it lives.
class StopSignalBlock {
  public:
    StopSignalBlock();
    ~StopSignalBlock();
    StopSignalBlock(const StopSignalBlock&) = delete;
    StopSignalBlock& operator=(const StopSignalBlock&) = delete;

    // Room for the system's signal set (glibc's sigset_t), which this header does not name.
    static constexpr std::size_t kSignalSetBytes = 128;

  private:
    alignas(8) unsigned char saved_[kSignalSetBytes];
};

// From now on a stop signal runs `handler` (with the stop signals blocked meanwhile); a
// thread that blocks them keeps them to itself. The handler may make only the calls that
// are safe in a signal handler.
using StopSignalHandler = void (*)(int signal);
void HandleStopSignals(StopSignalHandler handler);

// Ends the process by `signal` itself, as its default action does, so that a calling
// shell sees the interruption (status 130, 143 or 129). Safe in a signal handler.
[[noreturn]] void EndBySignal(int signal) noexcept;

// A write into a pipe whose reader went away fails with an error instead of ending the
// process.
void IgnoreBrokenPipes();

}  // namespace keytrig::platform
