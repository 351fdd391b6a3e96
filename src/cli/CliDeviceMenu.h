#pragma once

#include <string>
#include <vector>

#include "keytrig/engine/devices/DeviceMenu.h"

namespace keytrig::cli {

// The device items the engine lists, kept for the command line: it shows no menu, but
// the chosen devices' names come from here as they would from the window's menus.
class CliDeviceMenu final : public engine::DeviceMenu {
  public:
    void AppendDevice(bool input, const std::string& name, int commandId) override {
        items_.push_back({input, name, commandId});
    }
    void RemoveDevices() override { items_.clear(); }
    void CheckDevice(bool, int) override {}
    std::string DeviceItemText(bool input, int commandId) const override {
        return engine::DeviceItemName(items_, input, commandId);
    }

  private:
    struct Item {
        bool input;
        std::string name;
        int commandId;
    };
    std::vector<Item> items_;
};

}  // namespace keytrig::cli
