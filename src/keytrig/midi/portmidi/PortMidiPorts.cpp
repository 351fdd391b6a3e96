/*
 * Implements the port interface on PortMidi: it lists the devices, opens streams and wraps each in
 * an input or output object that closes it when destroyed. Input timestamps are in milliseconds,
 * either from PortTime or from OwnClockMs, which counts from this object's origin, and Read turns
 * both into CLOCK_MONOTONIC nanoseconds. Open streams refer back to the PortMidiPorts object, so
 * it must outlive them.
 */
#include "keytrig/midi/portmidi/PortMidiPorts.h"

#include <portmidi.h>
#include <porttime.h>
#include <time.h>

#include <limits>

#include "keytrig/midi/portmidi/AlsaMessages.h"
#include "keytrig/midi/portmidi/PmChecks.h"

namespace keytrig::midi {

namespace {
constexpr int64_t kNsPerMs = 1'000'000;

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

PmTimestamp OwnClockMs(void* ports) {
    const auto* self = static_cast<const PortMidiPorts*>(ports);
    // Counting from the origin rather than from the monotonic clock's zero keeps the value small
    // enough for PortMidi's 32-bit timestamp for weeks of running.
    return static_cast<PmTimestamp>((MonotonicNs() - self->ClockOriginNs()) / kNsPerMs);
}

class PortMidiInput final : public MidiInput {
  public:
    PortMidiInput(PortMidiStream* stream, const PortMidiPorts& ports, bool portTime)
        : stream_(stream), ports_(ports), portTime_(portTime) {}
    ~PortMidiInput() override { CheckPm(Pm_Close(stream_)); }

    bool Read(InputEvent& event) override {
        for (;;) {
            const PmError polled = Pm_Poll(stream_);
            CheckPmStream(polled);
            if (polled == pmNoData) {
                return false;
            }
            PmEvent read{};
            const int count = Pm_Read(stream_, &read, 1);
            // Must be caught before CheckPmStream, which would end the process on this negative
            // code.
            if (count == pmBufferOverflow) {
                continue;  // the lost event is dropped; reading goes on
            }
            CheckPmStream(count);
            if (count == 0) {
                return false;  // polled data that is not there to read: next tick
            }
            event.message = read.message;
            // PortTime has another zero point, so the event's age is taken from now: with Pt_Time
            // at 1200 and a stamp of 1197, the event is dated 3 ms back. Stamps of our own clock
            // only need the origin added.
            event.timeNs = portTime_ ? MonotonicNs() - (Pt_Time() - read.timestamp) * kNsPerMs
                                     : ports_.ClockOriginNs() + read.timestamp * kNsPerMs;
            return true;
        }
    }

  private:
    PortMidiStream* stream_;
    const PortMidiPorts& ports_;
    bool portTime_;
};

class PortMidiOutput final : public MidiOutput {
  public:
    explicit PortMidiOutput(PortMidiStream* stream) : stream_(stream) {}
    ~PortMidiOutput() override { CheckPm(Pm_Close(stream_)); }

    void Write(MessageWord message, int64_t /*dueNs*/) override {
        PmEvent event{message, 0};
        CheckPmStream(Pm_Write(stream_, &event, 1));
    }
    // Latency 0: every write goes out at once, so there is always room.
    std::size_t Room() const override { return std::numeric_limits<std::size_t>::max(); }

  private:
    PortMidiStream* stream_;
};
}  // namespace

PortMidiPorts::PortMidiPorts() : originNs_(MonotonicNs()) {}

void PortMidiPorts::Initialize() {
    // Comes first because Pm_Initialize may already cause ALSA messages.
    RouteAlsaMessages();
    CheckPm(Pm_Initialize());
}

void PortMidiPorts::Terminate() {
    CheckPm(Pm_Terminate());
}

std::vector<DeviceInfo> PortMidiPorts::Devices() {
    const int count = Pm_CountDevices();
    CheckPm(count);
    std::vector<DeviceInfo> devices;
    for (int d = 0; d < count; ++d) {
        const PmDeviceInfo* info = Pm_GetDeviceInfo(d);
        if (info == nullptr || (info->input == 0 && info->output == 0)) {
            continue;
        }
        // The id is PortMidi's number d, not the place in this vector; the two differ once a
        // device was skipped above.
        devices.push_back({d, info->input != 0, info->name != nullptr ? info->name : "",
                           PortBackend::PortMidi, false});
    }
    return devices;
}

std::unique_ptr<MidiInput> PortMidiPorts::OpenInput(const DeviceInfo& device,
                                                    const InputOptions& options) {
    PortMidiStream* stream = nullptr;
    // Without a time procedure PortMidi stamps input with PortTime, so the same option must reach
    // PortMidiInput for Read to convert by the right clock.
    CheckPm(Pm_OpenInput(&stream, device.id, nullptr, options.bufferSize,
                         options.portTimeClock ? nullptr : &OwnClockMs,
                         options.portTimeClock ? nullptr : this));
    return std::make_unique<PortMidiInput>(stream, *this, options.portTimeClock);
}

std::unique_ptr<MidiOutput> PortMidiPorts::OpenOutput(const DeviceInfo& device) {
    PortMidiStream* stream = nullptr;
    // The time procedure is never read with latency 0, but without one PortMidi starts
    // PortTime itself.
    CheckPm(Pm_OpenOutput(&stream, device.id, nullptr, kPortMidiOutputBufferSize, &OwnClockMs, this,
                          0));
    return std::make_unique<PortMidiOutput>(stream);
}

}  // namespace keytrig::midi
