#pragma once

#include <vector>

#include "keytrig/midi/port/MidiPorts.h"

namespace keytrig::app {

// The menu command of a device item: kDeviceCommands.first + the device's number for a
// device numbered below 32, kJackDeviceCommands.first + its place among the JACK ports for
// one of the first 32 of those; -1 for a device that has no item.
int DeviceCommandId(const midi::DeviceInfo& device, const std::vector<midi::DeviceInfo>& devices);

// The device of a device item's command, or nullptr for any other command.
const midi::DeviceInfo* DeviceOfCommand(int commandId,
                                        const std::vector<midi::DeviceInfo>& devices);

}  // namespace keytrig::app
