#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "MidiBackend.h"

namespace keytrig::engine {

// A MIDI device as the Midi In and Midi Out menus show it: its PortMidi number and its
// name made plain text.
struct MidiDevice {
    int number;
    bool input;  // false: an output
    std::string name;
};

// Every device the backend reports (initialised beforehand), inputs and outputs in
// PortMidi's numbering; devices that are neither are left out.
std::vector<MidiDevice> ListMidiDevices(MidiBackend& backend);

// " 3  out  Name": the number, "in" or "out", the name.
std::string FormatDeviceLine(const MidiDevice& device);

// The device number a choice names, or the one-line reason why it names none.
struct [[nodiscard]] DeviceMatch {
    int device = -1;
    std::string error;

    explicit operator bool() const { return error.empty(); }
};

// The device that `choice` names among the inputs (or outputs): a device number, or a
// part of one name (any case; a whole name wins over parts of longer ones). Refuses
// unknown and ambiguous choices, devices of the other direction, and numbers beyond
// the engine's device commands. keytrig-cli play and the window program both take it.
DeviceMatch MatchDevice(std::string_view choice, bool input,
                        const std::vector<MidiDevice>& devices);

// The listed device (a number below kMaxListedDevices) of this direction whose name is
// exactly `name`, the occurrence'th (0-based) of several with that name, or the last
// one when there are fewer; -1 when none has it.
int FindDeviceByName(const std::string& name, bool input, int occurrence,
                     const std::vector<MidiDevice>& devices);

// Which occurrence of its name, among the devices of its direction, device `number` is.
int NameOccurrence(int number, const std::vector<MidiDevice>& devices);

}  // namespace keytrig::engine
