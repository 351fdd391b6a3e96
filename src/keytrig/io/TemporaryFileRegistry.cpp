/*
 * Keeps a fixed table of file paths that a signal handler can read without locks or allocation. A
 * slot goes from free to filling to ready and back to free, and the handler removes only the ready
 * ones.
 */
#include "keytrig/io/TemporaryFileRegistry.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "keytrig/platform/Files.h"
#include "keytrig/platform/Signals.h"

namespace keytrig::io {

namespace {

constexpr int kSlots = 8;

enum class SlotState : int { kFree, kFilling, kReady };

// Plain storage and lock-free atomics only: the handler reads them.
struct Slot {
    std::atomic<SlotState> state{SlotState::kFree};
    char path[PATH_MAX];
};
// An atomic with a hidden lock could hang the handler if it interrupted the lock's holder.
static_assert(std::atomic<SlotState>::is_always_lock_free);

Slot slots[kSlots];

// The stop signals' handler: only async-signal-safe calls.
void RemoveAndEnd(int signal) {
    for (Slot& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) == SlotState::kReady) {
            platform::RemoveFile(slot.path);
        }
    }
    platform::EndBySignal(signal);
}

}  // namespace

int RegisterTemporaryFile(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX) {
        return -1;
    }
    for (int i = 0; i < kSlots; ++i) {
        SlotState expected = SlotState::kFree;
        // The exchange claims the slot for one caller; a handler running during the copy sees
        // kFilling and skips the half-written path.
        if (slots[i].state.compare_exchange_strong(expected, SlotState::kFilling)) {
            std::memcpy(slots[i].path, path, length + 1);
            // Release pairs with the handler's acquire: whoever sees kReady sees the whole path,
            // terminator included.
            slots[i].state.store(SlotState::kReady, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void UnregisterTemporaryFile(int slot) {
    if (slot >= 0 && slot < kSlots) {
        slots[slot].state.store(SlotState::kFree, std::memory_order_release);
    }
}

void RemoveTemporaryFilesOnStopSignals() {
    platform::HandleStopSignals(&RemoveAndEnd);
}

}  // namespace keytrig::io
