#include "keytrig/engine/devices/DeviceRescan.h"

#include <vector>

#include "keytrig/engine/devices/DeviceChange.h"
#include "keytrig/engine/devices/DeviceCommands.h"
#include "keytrig/engine/devices/DeviceList.h"
#include "keytrig/engine/devices/EngineLifecycle.h"
#include "keytrig/engine/tick/EngineRuntime.h"
#include "keytrig/midi/port/MidiBackend.h"
#include "keytrig/midi/portmidi/PmChecks.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::engine {

using namespace model;

namespace {
struct WantedDevice {
    std::string name;  // empty: none
    int occurrence = 0;
};

std::string (&lostDevices)[2] = engineRuntime.lostDevices;

int32_t ChosenDevice(bool input) {
    return input ? midiSetup.midiInDevice : midiSetup.midiOutDevice;
}

WantedDevice Wanted(bool input, const std::vector<MidiDevice>& devices) {
    const int32_t chosen = ChosenDevice(input);
    for (const MidiDevice& device : devices) {
        if (chosen >= 0 && device.number == chosen) {
            return {ItemName(device), NameOccurrence(chosen, devices)};
        }
    }
    return {lostDevices[input], 0};
}
}  // namespace

RescanOutcome RescanDevices() {
    if (!BeginDeviceChange()) {
        return {true, {}, {}};
    }
    MidiBackend& backend = midiBackend();
    const std::vector<MidiDevice> before = ListMidiDevices(backend);
    const WantedDevice wanted[2] = {Wanted(false, before), Wanted(true, before)};
    midiSetup.midiInDevice = -1;
    midiSetup.midiOutDevice = -1;
    RemoveDeviceItems();
    CheckPm(backend.Terminate());
    CheckPm(backend.Initialize());
    ListDeviceItems();

    const std::vector<MidiDevice> after = ListMidiDevices(backend);
    RescanOutcome outcome;
    for (const bool input : {true, false}) {
        const WantedDevice& device = wanted[input];
        lostDevices[input].clear();
        if (device.name.empty()) {
            continue;
        }
        const int found = FindDeviceByName(device.name, input, device.occurrence, after);
        if (found >= 0) {
            ChooseDeviceItem(DeviceCommandId(found));
        } else {
            lostDevices[input] = device.name;
            (input ? outcome.lostInput : outcome.lostOutput) = device.name;
        }
    }
    EndDeviceChange();
    return outcome;
}

std::string LostDeviceName(bool input) {
    return ChosenDevice(input) < 0 ? lostDevices[input] : std::string();
}

void ForgetLostDevices() {
    lostDevices[0].clear();
    lostDevices[1].clear();
}

}  // namespace keytrig::engine
