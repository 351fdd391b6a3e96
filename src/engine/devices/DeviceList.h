#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "keytrig/midi/port/MidiBackend.h"

namespace keytrig::engine {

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

// The device number a choice names, or the one-line reason why it names none.
struct [[nodiscard]] DeviceMatch {
    int device = -1;
    std::string error;

    explicit operator bool() const { return error.empty(); }
};

// The device that `choice` names among the inputs (or outputs): a device number, or a
// part of one name (any case; a whole name wins over parts of longer ones). Refuses
// unknown and ambiguous choices, devices of the other direction, and numbers beyond
// the engine's device commands. "jack:" followed by a port name or a part of one chooses
// among the JACK ports. keytrig-cli play and the window program both take it.
DeviceMatch MatchDevice(std::string_view choice, bool input,
                        const std::vector<MidiDevice>& devices);

// The name of a device's menu item: a JACK port's is kJackItemPrefix and its port name.
std::string ItemName(const MidiDevice& device);

// The device of this direction with a menu item whose name (ItemName) is exactly `name`, the
// occurrence'th (0-based) of several with that name, or the last one when there are fewer; -1 when
// none has it.
int FindDeviceByName(const std::string& name, bool input, int occurrence,
                     const std::vector<MidiDevice>& devices);

// Which occurrence of its name, among the devices of its direction, device `number` is.
int NameOccurrence(int number, const std::vector<MidiDevice>& devices);

}  // namespace keytrig::engine
