#include "keytrig/io/TemporaryFileRegistry.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace keytrig::io {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSlots = 8;

enum class SlotState : int { kFree, kFilling, kReady };

// Plain storage and lock-free atomics only: the handler reads them.
struct Slot {
    std::atomic<SlotState> state{SlotState::kFree};
    char path[PATH_MAX];
};
static_assert(std::atomic<SlotState>::is_always_lock_free);

Slot slots[kSlots];

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

// Only async-signal-safe calls from here on.
void RemoveAndEnd(int signal) {
    for (Slot& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) == SlotState::kReady) {
            unlink(slot.path);
        }
    }
    // End by the signal itself, so that a calling shell sees the interruption.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);  // not reached unless the signal is ignored after all
}

}  // namespace

StopSignalBlock::StopSignalBlock() {
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

StopSignalBlock::~StopSignalBlock() {
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

int RegisterTemporaryFile(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX) {
        return -1;
    }
    for (int i = 0; i < kSlots; ++i) {
        SlotState expected = SlotState::kFree;
        if (slots[i].state.compare_exchange_strong(expected, SlotState::kFilling)) {
            std::memcpy(slots[i].path, path, length + 1);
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
    struct sigaction action {};
    action.sa_handler = &RemoveAndEnd;
    action.sa_mask = StopSignalSet();  // one clean-up at a time
    for (int signal : kStopSignals) {
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace keytrig::io
