#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "keytrig/midi/port/MidiPorts.h"

namespace keytrig::midi {

// In-memory MIDI devices for tests and tools. Inputs are fed by the caller (from any
// thread) and honour the stream's buffer size; outputs record every written message with
// the time of the write into storage reserved up front, so writing never allocates. Any
// call can be told to fail: it then fails as a PortMidi call does, with PortMidi's text
// for the error code, and ends the program.
class VirtualPorts final : public MidiPorts {
  public:
    struct Device {
        std::string name;
        bool input;  // false: an output
    };
    struct RecordedEvent {
        MessageWord message;
        int64_t timeNs;  // steady clock at the write (0 with SetRecordTimes off)
        int64_t dueNs;   // the time the engine gave
    };
    enum class Call {
        Initialize,
        CountDevices,
        GetDeviceInfo,
        OpenInput,
        OpenOutput,
        Close,
        Poll,
        Read,
        Write,
        Terminate,
    };

    explicit VirtualPorts(const std::vector<Device>& devices,
                          std::size_t outputCapacity = std::size_t{1} << 20);
    ~VirtualPorts() override;
    VirtualPorts(const VirtualPorts&) = delete;
    VirtualPorts& operator=(const VirtualPorts&) = delete;

    // The device as Devices lists it (ids are the places in the device list).
    DeviceInfo Info(int device) const;

    // Delivers one message to an open input. Returns false when the input is not open or
    // the message was lost to a full buffer (the next read then drops it, as PortMidi does).
    bool Feed(int device, MessageWord message);
    // The same with the time it carries (CLOCK_MONOTONIC ns), for runs on simulated time.
    bool FeedAt(int device, MessageWord message, int64_t timeNs);

    // Everything written to an output since the ports were made or last cleared. The
    // count includes writes a wrapping recorder has written over.
    std::size_t WrittenCount(int device) const;
    std::vector<RecordedEvent> Written(int device, std::size_t first = 0) const;
    // The recorded writes in place, without copying or allocating; valid until the next
    // write or clear, and only while nothing writes to the device.
    std::span<const RecordedEvent> WrittenView(int device) const;
    // Only while nothing writes to the device.
    void ClearWritten(int device);
    // With wrap on, a full recorder starts again at its beginning instead of dropping.
    void SetRecorderWrap(int device, bool wrap);
    std::size_t DroppedWrites(int device) const;
    // Reading the clock is most of what a recorded write costs; benchmarks of the
    // engine's own time may switch it off.
    void SetRecordTimes(int device, bool recordTimes);
    // An output with room for this many more messages (Room), as a busy port has; the
    // recorder's capacity otherwise.
    void LimitRoom(int device, std::optional<std::size_t> room);

    bool IsOpen(int device) const;
    int OpenCount(int device) const;  // successful opens so far

    // After `skip` successful calls of this kind, the next one fails once with the
    // PortMidi error code `error`.
    void FailCall(Call call, int error, int skip = 0);
    void SetHostErrorText(const std::string& text);

    // The devices the next Initialize lists, as a rescan after plugging finds them. The
    // ports of the earlier list go with their recordings; none may be open.
    void ReplaceDevices(const std::vector<Device>& devices);

    void Initialize() override;
    void Terminate() override;
    std::vector<DeviceInfo> Devices() override;
    std::unique_ptr<MidiInput> OpenInput(const DeviceInfo& device,
                                         const InputOptions& options) override;
    std::unique_ptr<MidiOutput> OpenOutput(const DeviceInfo& device) override;

    struct Port;

  private:
    struct FailureSlot {
        std::atomic<int> remaining{-1};  // -1: no failure armed
        std::atomic<int> error{0};
    };
    friend class VirtualInput;
    friend class VirtualOutput;

    Port* PortOf(int device) const;
    // Fails the program when a failure of this call is due.
    void CheckCall(Call call);
    void MakePorts(const std::vector<Device>& devices);

    std::size_t outputCapacity_;
    std::vector<std::unique_ptr<Port>> ports_;
    std::optional<std::vector<Device>> nextDevices_;  // for the next Initialize
    FailureSlot failures_[static_cast<int>(Call::Terminate) + 1];
    mutable std::mutex hostErrorMutex_;
    std::string hostErrorText_;
};

}  // namespace keytrig::midi
