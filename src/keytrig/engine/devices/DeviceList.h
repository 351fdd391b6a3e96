#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "keytrig/midi/port/MidiPorts.h"

namespace keytrig::engine {

// Devices other than JACK ports are chosen by number only below this (the window
// program's menus have a command for each of them).
inline constexpr int kMaxListedDevices = 32;
// A JACK port's name as the menus show it: this, then the port's "client:port" name.
inline constexpr const char* kJackItemPrefix = "JACK: ";
// The client name that always names this program's own JACK ports, whatever name JACK
// gave its client ("keytrig-01" for a second instance).
inline constexpr const char* kOwnJackClient = "keytrig";

// The name of a device as the Midi In and Midi Out menus show it: made plain text
// (DisplayDeviceName), a JACK port's after kJackItemPrefix.
std::string ItemName(const midi::DeviceInfo& device);

// " 3  out  Name": the number, "in" or "out", the name; a JACK port's name as a choice
// takes it ("jack:client:port"), and a JACK port of this program's own says so.
std::string FormatDeviceLine(const midi::DeviceInfo& device);

// The device a choice names, or the one-line reason why it names none.
struct [[nodiscard]] DeviceMatch {
    const midi::DeviceInfo* device = nullptr;
    std::string error;

    explicit operator bool() const { return error.empty(); }
};

// The device that `choice` names among the inputs (or outputs): a device number (a JACK
// port's too, its place after PortMidi's devices), or a part of one name (any case; a whole name
// wins over parts of longer ones). Refuses unknown and ambiguous choices, devices of the other
// direction, and numbers beyond the window's device commands. "jack:" followed by a port name or a
// part of one chooses among the JACK ports; "jack:keytrig:midi_in" and "jack:keytrig:midi_out"
// always name this program's own. keytrig-cli play and the window program both take it. When no
// JACK port is listed, a JACK choice is refused with `portsProblem` (the ports' Problem) where
// there is one.
DeviceMatch MatchDevice(std::string_view choice, bool input,
                        const std::vector<midi::DeviceInfo>& devices,
                        std::string_view portsProblem = {});

// The device of this direction whose ItemName is exactly `name`, the occurrence'th
// (0-based) of several with that name, or the last one when there are fewer; nullptr
// when none has it.
const midi::DeviceInfo* FindDeviceByName(const std::string& name, bool input, int occurrence,
                                         const std::vector<midi::DeviceInfo>& devices);

// Which occurrence of its name, among the devices of its direction, `device` is.
int NameOccurrence(const midi::DeviceInfo& device, const std::vector<midi::DeviceInfo>& devices);

}  // namespace keytrig::engine
