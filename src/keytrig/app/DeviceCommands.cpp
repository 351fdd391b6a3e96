/*
 * Translates between devices and menu command ids; the way back recomputes the id of each listed
 * device and compares, so the numbering rule lives in one place.
 */
#include "keytrig/app/DeviceCommands.h"

#include "keytrig/resources/CommandIds.h"

namespace keytrig::app {

using namespace resources;
using midi::DeviceInfo;

namespace {
bool IsJack(const DeviceInfo& device) {
    return device.backend == midi::PortBackend::Jack;
}
}  // namespace

int DeviceCommandId(const DeviceInfo& device, const std::vector<DeviceInfo>& devices) {
    if (!IsJack(device)) {
        const int id = kDeviceCommands.first + device.id;
        return device.id >= 0 && kDeviceCommands.Contains(id) ? id : -1;
    }
    // Counts just the JACK ports ahead of the device: in a list of other, JACK, other, JACK, the
    // last has index 1.
    int jackIndex = 0;
    for (const DeviceInfo& other : devices) {
        if (other == device) {
            const int id = kJackDeviceCommands.first + jackIndex;
            return kJackDeviceCommands.Contains(id) ? id : -1;
        }
        jackIndex += IsJack(other) ? 1 : 0;
    }
    return -1;
}

const DeviceInfo* DeviceOfCommand(int commandId, const std::vector<DeviceInfo>& devices) {
    for (const DeviceInfo& device : devices) {
        if (DeviceCommandId(device, devices) == commandId) {
            return &device;
        }
    }
    return nullptr;
}

}  // namespace keytrig::app
