#pragma once

#include <memory>
#include <vector>

#include "keytrig/midi/port/MidiPorts.h"

namespace keytrig::midi {

// Several port lists as one: the devices of the first, then those of the next, numbered
// by their place in the whole list, so the first list's numbers stay its own (PortMidi's
// device numbers, with JACK's ports after them).
class CombinedPorts final : public MidiPorts {
  public:
    explicit CombinedPorts(std::vector<MidiPorts*> parts);

    void Initialize() override;
    void Terminate() override;
    std::vector<DeviceInfo> Devices() override;
    std::unique_ptr<MidiInput> OpenInput(const DeviceInfo& device,
                                         const InputOptions& options) override;
    std::unique_ptr<MidiOutput> OpenOutput(const DeviceInfo& device) override;
    void SetLossListener(DeviceLossListener* listener) override;
    void SetChangeListener(PortsChangeListener* listener) override;
    void Refresh() override;
    std::string Problem() const override;

  private:
    struct Entry {
        MidiPorts* part;
        DeviceInfo local;
    };
    const Entry* Find(const DeviceInfo& device) const;

    std::vector<MidiPorts*> parts_;
    std::vector<Entry> entries_;  // by combined id, as Devices listed them last
};

}  // namespace keytrig::midi
