#include "keytrig/engine/tick/RepaintSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace keytrig::engine {

RepaintSignal::RepaintSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) {
        error_ = std::string("eventfd failed (") + std::strerror(errno) + ")";
    }
}

RepaintSignal::~RepaintSignal() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void RepaintSignal::Request() noexcept {
    if (pending_.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    const uint64_t one = 1;
    // Cannot block (EFD_NONBLOCK); a full counter still leaves the descriptor readable.
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

bool RepaintSignal::Take() noexcept {
    // Drain first, then clear: a request in between finds the flag still set and merges
    // into this one, whose repaint comes after it; the other order could lose its wake-up.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t drained = read(fd_, &count, sizeof count);
    return pending_.exchange(false, std::memory_order_acq_rel);
}

}  // namespace keytrig::engine
