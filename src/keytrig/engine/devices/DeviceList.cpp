/*
 * Turns device records into text, and text back into a device record, working on a list that the
 * caller owns. MatchDevice takes what a user typed, a number or a part of a name. NameOccurrence
 * and FindDeviceByName are a pair: one gives a device's place among those with the same menu name,
 * the other uses name and place to find it in a list read anew. Names are compared as displayed,
 * through PlainName. Devices are returned as pointers into the list passed in, so they hold only
 * while its elements stay where they are.
 */
#include "keytrig/engine/devices/DeviceList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "keytrig/midi/port/DeviceName.h"

namespace keytrig::engine {

namespace {

using midi::DeviceInfo;

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a plain char holding a non-ASCII byte can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

const char* Direction(bool input) {
    return input ? "input" : "output";
}

bool IsJack(const DeviceInfo& device) {
    return device.backend == midi::PortBackend::Jack;
}

std::string PlainName(const DeviceInfo& device) {
    return midi::DisplayDeviceName(device.name.c_str());
}

std::string Described(const DeviceInfo& device) {
    return std::to_string(device.id) + " \"" + PlainName(device) + "\"";
}

constexpr std::string_view kJackPrefix = "jack:";

bool IsNumber(std::string_view text) {
    // At most nine digits, so that std::stoi in MatchDevice cannot overflow: 999999999 still fits
    // an int. A longer run of digits is looked for as a part of a name instead.
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string ItemName(const DeviceInfo& device) {
    return IsJack(device) ? kJackItemPrefix + PlainName(device) : PlainName(device);
}

namespace {
// "keytrig:midi_in" for this program's own port, whatever its client is called.
std::string OwnAlias(const DeviceInfo& device) {
    const std::string name = PlainName(device);
    const std::size_t colon = name.find(':');
    // Only what stands before the first colon is replaced: "keytrig-01:midi_in" becomes
    // "keytrig:midi_in".
    return colon == std::string::npos ? name : kOwnJackClient + name.substr(colon);
}
}  // namespace

std::string FormatDeviceLine(const DeviceInfo& device) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%2d  %-3s  ", device.id, device.input ? "in" : "out");
    if (IsJack(device)) {
        return prefix + std::string(kJackPrefix) + PlainName(device) +
               (device.own ? "  (this program's own port)" : "");
    }
    return prefix + PlainName(device);
}

DeviceMatch MatchDevice(std::string_view choice, bool input, const std::vector<DeviceInfo>& devices,
                        std::string_view portsProblem) {
    const auto failure = [](std::string message) {
        return DeviceMatch{nullptr, std::move(message)};
    };
    const std::string kind = Direction(input);
    const DeviceInfo* chosen = nullptr;
    // The prefix counts in any case, so "JACK:system" is a JACK choice too; substr stops at the
    // end of a shorter choice. From here on `choice` is without the prefix.
    const bool jack = Lower(choice.substr(0, kJackPrefix.size())) == kJackPrefix;
    if (jack) {
        choice.remove_prefix(kJackPrefix.size());
    }
    if (jack && choice.empty()) {
        return failure("\"jack:\" names no JACK port (keytrig-cli devices lists them)");
    }
    if (jack && !portsProblem.empty() && std::none_of(devices.begin(), devices.end(), IsJack)) {
        return failure(std::string(portsProblem));
    }
    // Digits after "jack:" are a part of a port name, so "jack:3" does not mean device 3.
    if (!jack && IsNumber(choice)) {
        const int number = std::stoi(std::string(choice));
        const auto found = std::find_if(devices.begin(), devices.end(),
                                        [&](const DeviceInfo& d) { return d.id == number; });
        if (found == devices.end()) {
            return failure("there is no MIDI device " + std::to_string(number) +
                           " (keytrig-cli devices lists them)");
        }
        if (found->input != input) {
            return failure("device " + Described(*found) + " is an " + Direction(found->input) +
                           ", not an " + kind);
        }
        chosen = &*found;
    } else if (const auto own = std::find_if(devices.begin(), devices.end(),
                                             [&](const DeviceInfo& d) {
                                                 // Tried before the search by name, and only on whole
                                                 // names: where this program's client is "keytrig-01"
                                                 // and another client is "keytrig",
                                                 // "jack:keytrig:midi_in" still picks this program's
                                                 // port.
                                                 return jack && d.own && d.input == input &&
                                                        Lower(OwnAlias(d)) == Lower(choice);
                                             });
               own != devices.end()) {
        chosen = &*own;
    } else {
        const std::string wanted = Lower(choice);
        std::vector<const DeviceInfo*> parts;
        std::vector<const DeviceInfo*> whole;
        for (const DeviceInfo& device : devices) {
            const std::string name = Lower(PlainName(device));
            // An empty text is found in every name, so an empty choice has to be turned away here
            // or it would match the whole list.
            if (IsJack(device) != jack || device.input != input || wanted.empty() ||
                name.find(wanted) == std::string::npos) {
                continue;
            }
            parts.push_back(&device);
            if (name == wanted) {
                whole.push_back(&device);
            }
        }
        // One whole name wins: "Piano" picks "Piano" although "Piano 2" contains it too. With two
        // devices both called "Piano", `whole` has two entries, so `parts` is used and the choice
        // is refused as ambiguous below.
        const std::vector<const DeviceInfo*>& matches = whole.size() == 1 ? whole : parts;
        if (matches.empty()) {
            return failure("no " + kind + (jack ? " JACK port's" : " device's") +
                           " name contains \"" + std::string(choice) +
                           "\" (keytrig-cli devices lists them)");
        }
        if (matches.size() > 1) {
            std::string names;
            for (const DeviceInfo* device : matches) {
                names += (names.empty() ? "" : ", ") + Described(*device);
            }
            return failure("\"" + std::string(choice) + "\" names more than one " + kind +
                           " device: " + names + "; give its number");
        }
        chosen = matches.front();
    }
    // Checked after the choice is settled, so it holds for names as well as numbers: device 31
    // passes, 32 is refused.
    if (!IsJack(*chosen) && chosen->id >= kMaxListedDevices) {
        return failure("device " + Described(*chosen) + " cannot be chosen: only devices 0 to " +
                       std::to_string(kMaxListedDevices - 1) + " have a menu command");
    }
    // The empty error is what makes the result true, so each failure above must carry some text.
    return {chosen, {}};
}

const DeviceInfo* FindDeviceByName(const std::string& name, bool input, int occurrence,
                                   const std::vector<DeviceInfo>& devices) {
    const DeviceInfo* found = nullptr;
    int seen = 0;
    for (const DeviceInfo& device : devices) {
        if (device.input != input || ItemName(device) != name ||
            (!IsJack(device) && device.id >= kMaxListedDevices)) {
            continue;
        }
        // Set before the count is tested, so that the last match remains when there are too few:
        // with two matches and occurrence 2, `seen` reaches 2 without a break and the second is
        // returned.
        found = &device;
        if (seen++ == occurrence) {
            break;
        }
    }
    return found;
}

int NameOccurrence(const DeviceInfo& device, const std::vector<DeviceInfo>& devices) {
    const auto self = std::find(devices.begin(), devices.end(), device);
    if (self == devices.end()) {
        return 0;
    }
    // Counts the devices of the same name and direction ahead of this one, so the third of three
    // gives 2.
    return static_cast<int>(std::count_if(devices.begin(), self, [&](const DeviceInfo& d) {
        return d.input == self->input && ItemName(d) == ItemName(*self);
    }));
}

}  // namespace keytrig::engine
