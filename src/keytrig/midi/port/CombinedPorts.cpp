/*
 * Presents several MidiPorts as one list by keeping, for each combined id, the part a device came
 * from and that part's own description of it. Devices rebuilds this table, and OpenInput and
 * OpenOutput look a device up in it and hand the part its own description, so Devices must run
 * before a device can be opened. The parts are borrowed pointers and must outlive this object.
 */
#include "keytrig/midi/port/CombinedPorts.h"

#include <utility>

namespace keytrig::midi {

CombinedPorts::CombinedPorts(std::vector<MidiPorts*> parts) : parts_(std::move(parts)) {}

void CombinedPorts::Initialize() {
    for (MidiPorts* part : parts_) {
        part->Initialize();
    }
}

void CombinedPorts::Terminate() {
    entries_.clear();
    for (MidiPorts* part : parts_) {
        part->Terminate();
    }
}

std::vector<DeviceInfo> CombinedPorts::Devices() {
    entries_.clear();
    std::vector<DeviceInfo> devices;
    for (MidiPorts* part : parts_) {
        for (const DeviceInfo& local : part->Devices()) {
            DeviceInfo device = local;
            // With three devices in the first part, the second part's device 0 gets id 3, while
            // its entry keeps 0 for the part.
            device.id = static_cast<int>(entries_.size());
            entries_.push_back({part, local});
            devices.push_back(std::move(device));
        }
    }
    return devices;
}

const CombinedPorts::Entry* CombinedPorts::Find(const DeviceInfo& device) const {
    if (device.id < 0 || static_cast<std::size_t>(device.id) >= entries_.size()) {
        return nullptr;
    }
    const Entry& entry = entries_[static_cast<std::size_t>(device.id)];
    // The id alone could point at another device once the list was rebuilt, so direction and name
    // must match too.
    return entry.local.input == device.input && entry.local.name == device.name ? &entry : nullptr;
}

std::unique_ptr<MidiInput> CombinedPorts::OpenInput(const DeviceInfo& device,
                                                    const InputOptions& options) {
    const Entry* entry = Find(device);
    return entry != nullptr ? entry->part->OpenInput(entry->local, options) : nullptr;
}

std::unique_ptr<MidiOutput> CombinedPorts::OpenOutput(const DeviceInfo& device) {
    const Entry* entry = Find(device);
    return entry != nullptr ? entry->part->OpenOutput(entry->local) : nullptr;
}

std::string CombinedPorts::Problem() const {
    std::string problems;
    for (const MidiPorts* part : parts_) {
        if (const std::string problem = part->Problem(); !problem.empty()) {
            // Parts with nothing to report leave no stray separator: "a", "" and "b" give "a; b".
            problems += (problems.empty() ? "" : "; ") + problem;
        }
    }
    return problems;
}

void CombinedPorts::SetChangeListener(PortsChangeListener* listener) {
    for (MidiPorts* part : parts_) {
        part->SetChangeListener(listener);
    }
}

void CombinedPorts::Refresh() {
    for (MidiPorts* part : parts_) {
        part->Refresh();
    }
}

void CombinedPorts::SetLossListener(DeviceLossListener* listener) {
    for (MidiPorts* part : parts_) {
        part->SetLossListener(listener);
    }
}

}  // namespace keytrig::midi
