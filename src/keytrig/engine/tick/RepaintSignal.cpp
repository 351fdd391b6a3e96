#include "keytrig/engine/tick/RepaintSignal.h"

namespace keytrig::engine {

static_assert(std::atomic<bool>::is_always_lock_free, "Request runs in signal handlers");

void RepaintSignal::Request() noexcept {
    if (!pending_.exchange(true, std::memory_order_acq_rel)) {
        event_.Set();
    }
}

bool RepaintSignal::Take() noexcept {
    // Drain first, then clear: a request in between finds the flag still set and merges
    // into this one, whose repaint comes after it; the other order could lose its wake-up.
    event_.Reset();
    return pending_.exchange(false, std::memory_order_acq_rel);
}

}  // namespace keytrig::engine
