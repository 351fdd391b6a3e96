#pragma once

#include <cstdint>
#include <string>

#include "keytrig/engine/devices/DeviceMenu.h"

namespace keytrig::engine {

// Device items carry the command id kFirstDeviceCommand + device number; only device
// numbers 0..kMaxListedDevices-1 are listed.
inline constexpr int kFirstDeviceCommand = 33110;
inline constexpr int kMaxListedDevices = 32;
inline constexpr int kLastDeviceCommand = kFirstDeviceCommand + kMaxListedDevices - 1;

inline constexpr int32_t kInputBufferSize = 0;  // PortMidi's default
inline constexpr int32_t kOutputBufferSize = 100;
inline constexpr int32_t kOutputLatency = 0;  // every message goes out at once

// Where the engine lists the devices; nullptr (the default) lists them nowhere.
void SetDeviceMenu(DeviceMenu* menu);

// Start-up: random seed, model defaults, the queues with their self-test, the 1 ms
// timer running SequencerTick, PortMidi, and one menu item per device.
void StartEngine();

// Handler of the device items (PortMidi's and JACK's, DeviceCommands.h): closes both streams,
// records the chosen device, and opens what is chosen. The engine runs once both directions are
// open.
void SelectDevice(int commandId);

// Stops the sequencer from doing any work and returns once it has confirmed.
void HoldEngine();
// Lets the sequencer work again if, and only if, both streams are open.
void ReleaseEngine();

// HoldEngine for its scope and ReleaseEngine however the scope is left: for edits that
// last longer than a pass, such as a modal editing dialog.
class EngineHeld {
  public:
    EngineHeld() { HoldEngine(); }
    ~EngineHeld() { ReleaseEngine(); }
    EngineHeld(const EngineHeld&) = delete;
    EngineHeld& operator=(const EngineHeld&) = delete;
};

// Runs `edit` with the engine held as a dialog holds it.
template <typename Edit>
void EditWithEngineHeld(Edit&& edit) {
    const EngineHeld held;
    edit();
}

// Shutdown: hold, stop the timer, destroy the queues, close the open streams. Sends no
// MIDI.
void StopEngine();

// The menu text of the chosen input or output device, or empty when none is chosen.
std::string SelectedDeviceName(bool input);

}  // namespace keytrig::engine
