/*
 * Keeps the text of the first device loss reported and passes it to one observer on the reporting
 * thread. The claimed flag picks a single writer; lost then publishes the finished text to
 * readers.
 */
#include "DeviceLoss.h"

#include <atomic>
#include <cstring>

namespace {
constexpr std::size_t kTextCapacity = 512;

// claimed: a report is writing the text; lost: the text is complete.
std::atomic<bool> claimed{false};
std::atomic<bool> lost{false};
char lostText[kTextCapacity];
std::atomic<DeviceLostObserver> observer{nullptr};
}  // namespace

void ReportDeviceLost(const char* text) noexcept {
    if (claimed.exchange(true, std::memory_order_acq_rel)) {
        return;  // the first report stands
    }
    std::strncpy(lostText, text != nullptr ? text : "", kTextCapacity - 1);
    // strncpy adds no terminator when the text fills all 511 characters it may copy.
    lostText[kTextCapacity - 1] = '\0';
    lost.store(true, std::memory_order_release);
    if (DeviceLostObserver notify = observer.load(std::memory_order_acquire)) {
        notify(lostText);
    }
}

bool DeviceLost() noexcept {
    return lost.load(std::memory_order_acquire);
}

std::string DeviceLostText() {
    return DeviceLost() ? std::string(lostText) : std::string();
}

void ClearDeviceLost() noexcept {
    // lost goes first: with claimed freed first, a new report could set lost and have it wiped
    // here.
    lost.store(false, std::memory_order_release);
    claimed.store(false, std::memory_order_release);
}

void SetDeviceLostObserver(DeviceLostObserver notify) {
    observer.store(notify, std::memory_order_release);
}
