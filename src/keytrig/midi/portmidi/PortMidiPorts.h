#pragma once

#include <cstdint>

#include "keytrig/midi/port/MidiPorts.h"

namespace keytrig::midi {

// The buffer PortMidi gives an input stream opened with a buffer size of 0.
inline constexpr int32_t kPortMidiDefaultBufferSize = 256;
inline constexpr int32_t kPortMidiOutputBufferSize = 100;

// PortMidi's devices. Every call's result is checked (PmChecks.h): a failure ends the
// program. Outputs are opened with latency 0, so each message goes out at once in its own
// Pm_Write; inputs are stamped by this object's monotonic millisecond clock, or PortTime's.
class PortMidiPorts final : public MidiPorts {
  public:
    PortMidiPorts();

    void Initialize() override;
    void Terminate() override;
    std::vector<DeviceInfo> Devices() override;
    std::unique_ptr<MidiInput> OpenInput(const DeviceInfo& device,
                                         const InputOptions& options) override;
    std::unique_ptr<MidiOutput> OpenOutput(const DeviceInfo& device) override;

    // CLOCK_MONOTONIC nanoseconds of this clock's millisecond 0.
    int64_t ClockOriginNs() const { return originNs_; }

  private:
    int64_t originNs_;
};

}  // namespace keytrig::midi
