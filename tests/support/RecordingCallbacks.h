/*
 * Notes what the engine reports so that a test can read it afterwards. The noexcept callbacks go
 * through atomics or the mutex and so tolerate calls from other threads, while the device-change
 * count and its hook are plain members that need one thread at a time.
 */
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "keytrig/engine/EngineCallbacks.h"

namespace keytrig::test {

// EngineCallbacks that count what the engine told.
class RecordingCallbacks : public engine::EngineCallbacks {
  public:
    void RepaintWanted() noexcept override { repaints.fetch_add(1); }
    void DeviceLost(const char* text) noexcept override {
        const std::lock_guard<std::mutex> lock(mutex);
        lostTexts.emplace_back(text);
    }
    void PortsChanged() noexcept override { portsChanged.fetch_add(1); }
    void DevicesChanged() override {
        ++devicesChanged;
        if (onDevicesChanged) {
            onDevicesChanged();
        }
    }

    // Returns a copy made under the lock, so the caller can walk it while further texts arrive.
    std::vector<std::string> LostTexts() {
        const std::lock_guard<std::mutex> lock(mutex);
        return lostTexts;
    }

    std::atomic<int> repaints{0};
    std::atomic<int> portsChanged{0};
    int devicesChanged = 0;
    std::function<void()> onDevicesChanged;  // runs inside DevicesChanged

  private:
    std::mutex mutex;
    std::vector<std::string> lostTexts;
};

}  // namespace keytrig::test
