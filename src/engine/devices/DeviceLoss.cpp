/*
 * Keeps one device-loss record in engineRuntime, guarded by two atomics instead of a lock:
 * deviceLossClaimed decides which reporter may write the text, and deviceLost tells readers that
 * it is complete. Clearing the record opens it to the next report.
 */
#include "keytrig/engine/devices/DeviceLoss.h"

#include <cstring>

#include "keytrig/engine/tick/EngineRuntime.h"

namespace keytrig::engine {

using namespace model;

namespace {
// Claims the record and writes the text; false when a report holds it already.
bool RecordLoss(const char* text) noexcept {
    EngineRuntime& r = engineRuntime;
    if (r.deviceLossClaimed.exchange(true, std::memory_order_acq_rel)) {
        return false;  // the first report stands
    }
    // strncpy leaves no terminator when it cuts the text, so the last byte is set by hand.
    std::strncpy(r.deviceLostText, text != nullptr ? text : "", kDeviceLostTextCapacity - 1);
    r.deviceLostText[kDeviceLostTextCapacity - 1] = '\0';
    // Set last, with release: a thread that reads true through DeviceLost also sees the whole
    // text.
    r.deviceLost.store(true, std::memory_order_release);
    return true;
}
}  // namespace

void ReportDeviceLost(const char* text) noexcept {
    if (!RecordLoss(text)) {
        return;
    }
    if (DeviceLostObserver notify =
            engineRuntime.deviceLostObserver.load(std::memory_order_acquire)) {
        notify(engineRuntime.deviceLostText);
    }
}

bool DeviceLost() noexcept {
    return engineRuntime.deviceLost.load(std::memory_order_acquire);
}

std::string DeviceLostText() {
    return DeviceLost() ? std::string(engineRuntime.deviceLostText) : std::string();
}

void ClearDeviceLost() noexcept {
    // The claim is given up last; the other way round, a new report could set deviceLost just
    // before this store wiped it.
    engineRuntime.deviceLost.store(false, std::memory_order_release);
    engineRuntime.deviceLossClaimed.store(false, std::memory_order_release);
}

void SetDeviceLostObserver(DeviceLostObserver notify) {
    engineRuntime.deviceLostObserver.store(notify, std::memory_order_release);
}

std::optional<std::string> TakeDeviceLoss() {
    std::optional<std::string> text;
    if (DeviceLost()) {
        text = DeviceLostText();
    }
    ClearDeviceLost();
    return text;
}

void PutBackDeviceLoss(const std::optional<std::string>& text) noexcept {
    if (text) {
        RecordLoss(text->c_str());
    }
}

}  // namespace keytrig::engine
