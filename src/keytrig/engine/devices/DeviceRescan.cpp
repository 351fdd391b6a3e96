/*
 * Reads the device list anew and keeps the user's choices by name, since a device's number may
 * differ from one list to the next. Rescan stops the engine, restarts the ports and opens whatever
 * it finds again. RefreshDevices rereads the list without closing streams, unless a device that
 * had gone is back. Both copy the wanted names from the old list before replacing it. A name that
 * is not found stays in lostDevices (Rescan) or goneDevices (RefreshDevices) for a later call to
 * try.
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
    const std::string& gone = engine.runtime.goneDevices[input];
    // Only the name of a missing device is kept, so the first one of that name is taken.
    return {gone.empty() ? engine.runtime.lostDevices[input] : gone, 0};
}
}  // namespace

RescanOutcome Engine::Rescan() {
    const WantedDevice wanted[2] = {Wanted(*this, false), Wanted(*this, true)};
    if (!BeginDeviceChange()) {
        return {true, {}, {}};
    }
    // Cleared before ListDevices calls DevicesChanged, or the old numbers would pick unrelated
    // devices out of the new list.
    model.midiSetup.midiInDevice = -1;
    model.midiSetup.midiOutDevice = -1;
    ports_.Terminate();
    ports_.Initialize();
    ListDevices();

    RescanOutcome outcome;
    for (const bool input : {true, false}) {
        const WantedDevice& device = wanted[input];
        runtime.lostDevices[input].clear();
        runtime.goneDevices[input].clear();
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
    // Needed also when nothing was found: BeginDeviceChange has held the engine and set
    // deviceSelectBusy, and this undoes both.
    EndDeviceChange();
    return outcome;
}

bool Engine::RefreshDevices() {
    if (runtime.deviceSelectBusy == 1 || runtime.engineHeld == 1) {
        return false;
    }
    const bool wasChosen[2] = {SelectedDevice(false) != nullptr, SelectedDevice(true) != nullptr};
    WantedDevice wanted[2] = {Wanted(*this, false), Wanted(*this, true)};
    for (const bool input : {true, false}) {
        if (!wasChosen[input] && runtime.goneDevices[input].empty()) {
            wanted[input] = {};  // a rescan's lost device waits for the next rescan
        }
    }
    ports_.Refresh();
    runtime.devices = ports_.Devices();

    bool comeBack = false;
    std::string gone;
    for (const bool input : {true, false}) {
        const WantedDevice& device = wanted[input];
        if (device.name.empty()) {
            continue;
        }
        model::SharedWord& chosen =
            input ? model.midiSetup.midiInDevice : model.midiSetup.midiOutDevice;
        const midi::DeviceInfo* found =
            FindDeviceByName(device.name, input, device.occurrence, runtime.devices);
        if (found != nullptr) {
            chosen = found->id;  // its place in the list may have moved
            comeBack = comeBack || !wasChosen[input];
            runtime.goneDevices[input].clear();
        } else if (wasChosen[input]) {
            chosen = -1;
            runtime.goneDevices[input] = device.name;
            gone += (gone.empty() ? "" : " and ") + device.name;
        }
    }
    // Called here and not through ListDevices, so that the owner is told only after both numbers
    // fit the new list.
    if (EngineCallbacks* callbacks = callbacks_.load(std::memory_order_acquire)) {
        callbacks->DevicesChanged();
    }
    if (!gone.empty()) {
        OnDeviceLost((gone + " went away: Keytrig has stopped sending. It is chosen again "
                             "when a port of that name comes back.")
                         .c_str());
    }
    // The pair closes and opens the streams of both directions, not only the one that came back.
    if (comeBack && BeginDeviceChange()) {
        EndDeviceChange();  // opens the port again, which connects to it
    }
    return true;
}

std::string Engine::GoneDeviceName(bool input) const {
    return SelectedDevice(input) == nullptr ? runtime.goneDevices[input] : std::string();
}

std::string Engine::LostDeviceName(bool input) const {
    // ChooseDevice clears goneDevices but not lostDevices, so the test of the selection hides an
    // old name once another device is chosen.
    return SelectedDevice(input) == nullptr ? runtime.lostDevices[input] : std::string();
}

}  // namespace keytrig::engine
