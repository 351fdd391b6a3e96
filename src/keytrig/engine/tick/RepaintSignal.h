#pragma once

#include <atomic>
#include <string>

#include "keytrig/platform/EventWait.h"

namespace keytrig::engine {

// "Repaint wanted", from any thread to the window's thread: an atomic flag, and an event
// descriptor the window's thread watches, set only when the flag goes from clear to set.
// Requests that come before the window has taken the last one merge into it.
class RepaintSignal {
  public:
    RepaintSignal() = default;  // on failure fd() is -1 and error() says why
    RepaintSignal(const RepaintSignal&) = delete;
    RepaintSignal& operator=(const RepaintSignal&) = delete;

    // Readable while a request waits: for a socket notifier, or platform::WaitForEvents.
    int fd() const { return event_.fd(); }
    const platform::EventDescriptor& Event() const { return event_; }
    const std::string& error() const { return event_.error(); }

    // Never allocates, locks or waits, and is safe in a signal handler: the tick may call it.
    void Request() noexcept;
    // On the window's thread: true when a request was waiting. Clears it, so the next
    // request wakes the window again; what the requesting thread wrote before its request
    // is visible after a true.
    bool Take() noexcept;

  private:
    std::atomic<bool> pending_{false};
    platform::EventDescriptor event_;
};

}  // namespace keytrig::engine
