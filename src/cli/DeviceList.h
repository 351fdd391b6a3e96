#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "MidiBackend.h"
#include "Result.h"

// A MIDI device as the Midi In and Midi Out menus show it: its PortMidi number and its
// name made plain text. A JACK port carries its JACK device number and its port name.
struct MidiDevice {
    int number;
    bool input;  // false: an output
    std::string name;
    bool jack = false;
};

// Every device the backend reports (initialised beforehand), inputs and outputs in
// PortMidi's numbering, then the JACK ports; devices that are neither are left out.
std::vector<MidiDevice> ListMidiDevices(MidiBackend& backend);

// " 3  out  Name": the number, "in" or "out", the name; "jack" instead of a number for a
// JACK port.
std::string FormatDeviceLine(const MidiDevice& device);

// The device that `choice` names among the inputs (or outputs): a device number, or a
// part of one name (any case; a whole name wins over parts of longer ones). Refuses
// unknown and ambiguous choices, devices of the other direction, and numbers beyond
// the engine's device commands. "jack:" followed by a port name or a part of one chooses
// among the JACK ports. The result is a device number for DeviceCommandId.
Result<int> ChooseDevice(std::string_view choice, bool input,
                         const std::vector<MidiDevice>& devices);
