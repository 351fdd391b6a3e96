#pragma once

#include <string>

namespace keytrig::engine {

// The "Midi In" and "Midi Out" device items as the engine sees them. The window program
// implements it with its menus; the engine stays free of any toolkit.
class DeviceMenu {
  public:
    virtual ~DeviceMenu() = default;
    // Appends an item at the end of the input or output menu.
    virtual void AppendDevice(bool input, const std::string& name, int commandId) = 0;
    // Removes every device item from both menus, before a rescan lists them anew.
    virtual void RemoveDevices() = 0;
    // Removes the check mark from every device item of that menu and ticks commandId.
    virtual void CheckDevice(bool input, int commandId) = 0;
    // The text of the item with commandId in that menu, or empty when there is none.
    virtual std::string DeviceItemText(bool input, int commandId) const = 0;
};

// DeviceItemText over a list of records with `input`, `commandId` and `name`.
template <typename Items>
std::string DeviceItemName(const Items& items, bool input, int commandId) {
    for (const auto& item : items) {
        if (item.input == input && item.commandId == commandId) {
            return item.name;
        }
    }
    return {};
}

}  // namespace keytrig::engine
