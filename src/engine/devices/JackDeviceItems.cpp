/*
 * Adds the active JACK backend's ports to the device menu in the backend's own order, each under
 * its display name.
 */
#include "keytrig/engine/devices/JackDeviceItems.h"

#include "keytrig/engine/devices/DeviceCommands.h"
#include "keytrig/midi/jack/JackMidiBackend.h"
#include "keytrig/midi/port/DeviceName.h"

namespace keytrig::engine {

void AppendJackDeviceItems(DeviceMenu& menu) {
    const JackMidiBackend* jack = ActiveJackBackend();
    if (jack == nullptr) {
        return;
    }
    const auto& items = jack->PortItems();
    // The cap keeps the highest command at kFirstJackCommand + kMaxListedJackPorts - 1; ports past
    // it are left off the menu.
    for (int j = 0; j < static_cast<int>(items.size()) && j < kMaxListedJackPorts; ++j) {
        menu.AppendDevice(items[j].input, DisplayDeviceName(items[j].menuName.c_str()),
                          kFirstJackCommand + j);
    }
}

}  // namespace keytrig::engine
