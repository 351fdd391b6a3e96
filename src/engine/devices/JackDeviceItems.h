#pragma once

#include "keytrig/engine/devices/DeviceMenu.h"

namespace keytrig::engine {

// Appends the JACK items, after PortMidi's devices: Keytrig's own port first, then the
// other clients' ports, each in its menu with command kFirstJackCommand + index. Nothing
// while no JACK server runs or another backend is installed.
void AppendJackDeviceItems(DeviceMenu& menu);

}  // namespace keytrig::engine
