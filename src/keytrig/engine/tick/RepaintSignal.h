#pragma once

#include <atomic>
#include <string>

namespace keytrig::engine {

// "Repaint wanted", from any thread to the window's thread: an atomic flag, and an
// eventfd the window's thread watches, written only when the flag goes from clear to set.
// Requests that come before the window has taken the last one merge into it.
class RepaintSignal {
  public:
    RepaintSignal();  // on failure fd() is -1 and error() says why
    ~RepaintSignal();
    RepaintSignal(const RepaintSignal&) = delete;
    RepaintSignal& operator=(const RepaintSignal&) = delete;

    // Readable while a request waits: for poll() or a socket notifier.
    int fd() const { return fd_; }
    const std::string& error() const { return error_; }

    // Never allocates, locks or waits: the tick may call it.
    void Request() noexcept;
    // On the window's thread: true when a request was waiting. Clears it, so the next
    // request wakes the window again; what the requesting thread wrote before its request
    // is visible after a true.
    bool Take() noexcept;

  private:
    std::atomic<bool> pending_{false};
    int fd_ = -1;
    std::string error_;
};

}  // namespace keytrig::engine
