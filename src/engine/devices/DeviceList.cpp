/*
 * Turns the backend's devices into one flat list and resolves a typed choice or a menu item's name
 * against it. ListMidiDevices builds the list and the other functions only read it. JACK ports
 * follow the PortMidi devices, and the jack flag keeps the two kinds apart when a choice is
 * matched; lookups by menu name compare ItemName, whose prefix does that job.
 */
#include "keytrig/engine/devices/DeviceList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "keytrig/engine/devices/DeviceCommands.h"
#include "keytrig/engine/devices/EngineLifecycle.h"
#include "keytrig/midi/jack/JackMidiBackend.h"
#include "keytrig/midi/port/DeviceName.h"
#include "keytrig/midi/portmidi/PmChecks.h"

namespace keytrig::engine {

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    // tolower is undefined for a negative char, which bytes above 127 can be, hence the unsigned
    // char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

const char* Direction(bool input) {
    return input ? "input" : "output";
}

std::string Described(const MidiDevice& device) {
    return std::to_string(device.number) + " \"" + device.name + "\"";
}

constexpr std::string_view kJackPrefix = "jack:";

// Nine digits at most, so that the value fits an int and std::stoi cannot throw; a longer run of
// digits is looked up as a name.
bool IsNumber(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<MidiDevice> ListMidiDevices(MidiBackend& backend) {
    const int count = backend.CountDevices();
    CheckPm(count);
    std::vector<MidiDevice> devices;
    for (int d = 0; d < count; ++d) {
        const PmDeviceInfo* info = backend.GetDeviceInfo(d);
        if (info == nullptr || (info->input == 0 && info->output == 0)) {
            continue;
        }
        // The number is d, not the position in the list, so skipping device 1 leaves 0 and 2. A
        // device with both flags set is listed as an input.
        devices.push_back({d, info->input != 0, DisplayDeviceName(info->name)});
    }
    if (const auto* jack = dynamic_cast<const JackMidiBackend*>(&backend)) {
        const auto& items = jack->PortItems();
        // Ports past kMaxListedJackPorts would have no command id, so they are left out; index 2
        // becomes device 1002.
        for (int j = 0; j < static_cast<int>(items.size()) && j < kMaxListedJackPorts; ++j) {
            devices.push_back({kFirstJackDevice + j, items[j].input,
                               DisplayDeviceName(items[j].portName.c_str()), true});
        }
    }
    return devices;
}

std::string FormatDeviceLine(const MidiDevice& device) {
    char prefix[32];
    if (device.jack) {
        std::snprintf(prefix, sizeof prefix, "jack  %-3s  ", device.input ? "in" : "out");
        return prefix + device.name;
    }
    std::snprintf(prefix, sizeof prefix, "%2d  %-3s  ", device.number, device.input ? "in" : "out");
    return prefix + device.name;
}

DeviceMatch MatchDevice(std::string_view choice, bool input,
                        const std::vector<MidiDevice>& devices) {
    const auto failure = [](std::string message) { return DeviceMatch{-1, std::move(message)}; };
    const std::string kind = Direction(input);
    const MidiDevice* chosen = nullptr;
    const bool jack = Lower(choice.substr(0, kJackPrefix.size())) == kJackPrefix;
    if (jack) {
        choice.remove_prefix(kJackPrefix.size());
    }
    if (jack && choice.empty()) {
        return failure("\"jack:\" names no JACK port (keytrig-cli devices lists them)");
    }
    // After "jack:" digits are part of a port name, not a device number.
    if (!jack && IsNumber(choice)) {
        const int number = std::stoi(std::string(choice));
        // Searches both directions, so that a device of the wrong one gets its own message below.
        const auto found = std::find_if(devices.begin(), devices.end(), [&](const MidiDevice& d) {
            return !d.jack && d.number == number;
        });
        if (found == devices.end()) {
            return failure("there is no MIDI device " + std::to_string(number) +
                           " (keytrig-cli devices lists them)");
        }
        if (found->input != input) {
            return failure("device " + Described(*found) + " is an " + Direction(found->input) +
                           ", not an " + kind);
        }
        chosen = &*found;
    } else {
        const std::string wanted = Lower(choice);
        std::vector<const MidiDevice*> parts;
        std::vector<const MidiDevice*> whole;
        for (const MidiDevice& device : devices) {
            const std::string name = Lower(device.name);
            // An empty text is found in every name, so it has to be turned away explicitly.
            if (device.jack != jack || device.input != input || wanted.empty() ||
                name.find(wanted) == std::string::npos) {
                continue;
            }
            parts.push_back(&device);
            if (name == wanted) {
                whole.push_back(&device);
            }
        }
        // With "Synth" and "Synth 2" listed, "synth" has two parts but one whole match, so "Synth"
        // wins. With two devices both named "Synth" there is no single whole match, and parts,
        // which holds them both, leads to the refusal below.
        const std::vector<const MidiDevice*>& matches = whole.size() == 1 ? whole : parts;
        if (matches.empty()) {
            return failure("no " + kind + (jack ? " JACK port's" : " device's") +
                           " name contains \"" + std::string(choice) +
                           "\" (keytrig-cli devices lists them)");
        }
        if (matches.size() > 1) {
            std::string names;
            for (const MidiDevice* device : matches) {
                names += (names.empty() ? "" : ", ") + Described(*device);
            }
            return failure("\"" + std::string(choice) + "\" names more than one " + kind +
                           " device: " + names + "; give its number");
        }
        chosen = matches.front();
    }
    // Checked for a choice by number and by name alike; JACK ports have a command range of their
    // own.
    if (!chosen->jack && chosen->number >= kMaxListedDevices) {
        return failure("device " + Described(*chosen) + " cannot be chosen: only devices 0 to " +
                       std::to_string(kMaxListedDevices - 1) + " have a menu command");
    }
    return {chosen->number, {}};
}

std::string ItemName(const MidiDevice& device) {
    return device.jack ? kJackItemPrefix + device.name : device.name;
}

int FindDeviceByName(const std::string& name, bool input, int occurrence,
                     const std::vector<MidiDevice>& devices) {
    int found = -1;
    int seen = 0;
    for (const MidiDevice& device : devices) {
        if (device.input != input || ItemName(device) != name ||
            DeviceCommandId(device.number) < 0) {
            continue;
        }
        // found keeps the latest match, so an occurrence that is too high ends at the last one:
        // with matches 3 and 7, occurrence 0 gives 3, and 1 or 5 gives 7.
        found = device.number;
        if (seen++ == occurrence) {
            break;
        }
    }
    return found;
}

int NameOccurrence(int number, const std::vector<MidiDevice>& devices) {
    const auto self = std::find_if(devices.begin(), devices.end(),
                                   [&](const MidiDevice& d) { return d.number == number; });
    if (self == devices.end()) {
        return 0;
    }
    // Counting only the entries before this one makes the result 0-based, as FindDeviceByName
    // expects: of the names A, B, A in one direction, the third gives 1.
    return static_cast<int>(std::count_if(devices.begin(), self, [&](const MidiDevice& d) {
        return d.input == self->input && ItemName(d) == ItemName(*self);
    }));
}

}  // namespace keytrig::engine
