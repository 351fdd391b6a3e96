#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace keytrig::engine {

inline constexpr std::size_t kDeviceLostTextCapacity = 512;

// A device that went away while open (the JACK server shutting down). Unlike a failed
// PortMidi call it does not end the program: the engine stops sending until the devices
// are opened again, and the user is told. Reported from any thread, also a library's
// notification thread; recording never allocates, locks or waits.
class DeviceLoss {
  public:
    // Records the first text until cleared; false when a report holds the record already.
    bool Record(const char* text) noexcept;
    bool Lost() const noexcept { return lost_.load(std::memory_order_acquire); }
    std::string Text() const;
    // When the lost device's server or driver is back (a device change opens it again).
    void Clear() noexcept;

  private:
    std::atomic<bool> claimed_{false};  // a report is writing, or has written, the text
    std::atomic<bool> lost_{false};     // the text is complete
    char text_[kDeviceLostTextCapacity] = {};
};

}  // namespace keytrig::engine
