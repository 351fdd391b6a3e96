/*
 * Stands in for a device menu with an in-memory list: appending adds an unchecked item, checking
 * moves the mark, and tests read the list back or compare items through the defaulted equality.
 * The optional hook runs after the marks have moved, so it sees the new state.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "keytrig/engine/devices/DeviceMenu.h"

namespace keytrig::test {

// A DeviceMenu that remembers its items and check marks.
class RecordingDeviceMenu : public engine::DeviceMenu {
  public:
    struct Item {
        bool input;
        std::string name;
        int commandId;
        bool checked = false;
        friend bool operator==(const Item&, const Item&) = default;
    };

    void AppendDevice(bool input, const std::string& name, int commandId) override {
        items.push_back({input, name, commandId});
    }
    void RemoveDevices() override { items.clear(); }
    void CheckDevice(bool input, int commandId) override {
        // Inputs and outputs are marked independently: checking an input clears the other inputs
        // and leaves outputs alone. An id that matches no item leaves that direction without a
        // mark.
        for (Item& item : items) {
            if (item.input == input) {
                item.checked = item.commandId == commandId;
            }
        }
        if (onCheck) {
            onCheck();
        }
    }
    std::string DeviceItemText(bool input, int commandId) const override {
        return engine::DeviceItemName(items, input, commandId);
    }

    std::vector<int> Checked() const {
        std::vector<int> ids;
        for (const Item& item : items) {
            if (item.checked) {
                ids.push_back(item.commandId);
            }
        }
        return ids;
    }

    std::vector<Item> items;
    std::function<void()> onCheck;  // runs inside CheckDevice
};

}  // namespace keytrig::test
