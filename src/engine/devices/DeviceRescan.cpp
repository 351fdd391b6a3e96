/*
 * Carries the chosen devices across a fresh start of the MIDI ports. Rescan notes each side's
 * device by name and occurrence, because numbers may change, then lists the devices again and
 * looks the names up between BeginDeviceChange and EndDeviceChange. Names not found stay in
 * runtime.lostDevices, where the next rescan picks them up.
 */
#include <vector>

#include "keytrig/engine/Engine.h"
#include "keytrig/engine/devices/DeviceList.h"

namespace keytrig::engine {

using namespace model;

namespace {
struct WantedDevice {
    std::string name;  // empty: none
    int occurrence = 0;
};

WantedDevice Wanted(const Engine& engine, bool input) {
    if (const midi::DeviceInfo* chosen = engine.SelectedDevice(input)) {
        return {ItemName(*chosen), NameOccurrence(*chosen, engine.Devices())};
    }
    return {engine.runtime.lostDevices[input], 0};
}
}  // namespace

RescanOutcome Engine::Rescan() {
    // Indexed by the input flag: output at 0, input at 1. Read before the chosen numbers are reset
    // below.
    const WantedDevice wanted[2] = {Wanted(*this, false), Wanted(*this, true)};
    if (!BeginDeviceChange()) {
        return {true, {}, {}};
    }
    model.midiSetup.midiInDevice = -1;
    model.midiSetup.midiOutDevice = -1;
    ports_.Terminate();
    ports_.Initialize();
    ListDevices();

    RescanOutcome outcome;
    for (const bool input : {true, false}) {
        const WantedDevice& device = wanted[input];
        // Cleared first, so a device found again no longer counts as lost.
        runtime.lostDevices[input].clear();
        if (device.name.empty()) {
            continue;
        }
        const midi::DeviceInfo* found =
            FindDeviceByName(device.name, input, device.occurrence, runtime.devices);
        if (found != nullptr) {
            ChooseDevice(*found);
        } else {
            runtime.lostDevices[input] = device.name;
            (input ? outcome.lostInput : outcome.lostOutput) = device.name;
        }
    }
    EndDeviceChange();
    return outcome;
}

std::string Engine::LostDeviceName(bool input) const {
    return SelectedDevice(input) == nullptr ? runtime.lostDevices[input] : std::string();
}

}  // namespace keytrig::engine
