/*
 * Keeps the first loss report: one flag claims the text for a single writer, the other publishes
 * it once it is complete.
 */
#include "keytrig/engine/devices/DeviceLoss.h"

#include <cstring>

namespace keytrig::engine {

bool DeviceLoss::Record(const char* text) noexcept {
    if (claimed_.exchange(true, std::memory_order_acq_rel)) {
        return false;  // the first report stands
    }
    std::strncpy(text_, text != nullptr ? text : "", kDeviceLostTextCapacity - 1);
    text_[kDeviceLostTextCapacity - 1] = '\0';
    lost_.store(true, std::memory_order_release);
    return true;
}

std::string DeviceLoss::Text() const {
    return Lost() ? std::string(text_) : std::string();
}

void DeviceLoss::Clear() noexcept {
    // Lowered before claimed_: in the other order a new report could finish in between and have
    // its lost_ wiped here.
    lost_.store(false, std::memory_order_release);
    claimed_.store(false, std::memory_order_release);
}

}  // namespace keytrig::engine
