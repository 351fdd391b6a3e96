#pragma once

#include "keytrig/engine/devices/EngineLifecycle.h"

namespace keytrig::engine {

// JACK items of the device menus. They are numbered after PortMidi's devices, from
// kFirstJackDevice, so that midiInDevice and midiOutDevice hold either kind, and carry
// command ids of a range of their own.
inline constexpr int kFirstJackDevice = 1000;
inline constexpr int kMaxListedJackPorts = 32;
inline constexpr int kFirstJackCommand = 35000;
inline constexpr int kLastJackCommand = kFirstJackCommand + kMaxListedJackPorts - 1;
// A JACK item's text: this, then the port's "client:port" name.
inline constexpr const char* kJackItemPrefix = "JACK: ";

constexpr bool IsJackDevice(int device) {
    return device >= kFirstJackDevice && device < kFirstJackDevice + kMaxListedJackPorts;
}

// The menu command of a device number, or -1 for a number no item carries.
constexpr int DeviceCommandId(int device) {
    if (device >= 0 && device < kMaxListedDevices) {
        return kFirstDeviceCommand + device;
    }
    if (IsJackDevice(device)) {
        return kFirstJackCommand + (device - kFirstJackDevice);
    }
    return -1;
}

// The device number of a device item's command, or -1 for any other command.
constexpr int DeviceFromCommand(int commandId) {
    if (commandId >= kFirstDeviceCommand && commandId <= kLastDeviceCommand) {
        return commandId - kFirstDeviceCommand;
    }
    if (commandId >= kFirstJackCommand && commandId <= kLastJackCommand) {
        return kFirstJackDevice + (commandId - kFirstJackCommand);
    }
    return -1;
}

}  // namespace keytrig::engine
