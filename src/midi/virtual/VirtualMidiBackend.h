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

#include "keytrig/midi/port/MidiBackend.h"

namespace keytrig::engine {

// In-memory MIDI devices for tests and tools. Inputs are fed by the caller (from any
// thread) and honour the stream's buffer size; outputs record every written event with
// the time of the write into storage reserved up front, so writing never allocates. Any
// call can be told to fail.
class VirtualMidiBackend final : public MidiBackend {
  public:
    struct Device {
        std::string name;
        bool input;  // false: an output
    };
    struct RecordedEvent {
        PmMessage message;
        int64_t timeNs;  // steady clock at the write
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

    explicit VirtualMidiBackend(const std::vector<Device>& devices,
                                std::size_t outputCapacity = std::size_t{1} << 20);
    ~VirtualMidiBackend() override;
    VirtualMidiBackend(const VirtualMidiBackend&) = delete;
    VirtualMidiBackend& operator=(const VirtualMidiBackend&) = delete;

    // Delivers one message to an open input. Returns false when the input is not open or
    // the message was lost to a full buffer (the next read then reports the overflow).
    bool Feed(PmDeviceID device, PmMessage message);

    // Everything written to an output since the backend was made or last cleared.
    // The count includes writes a wrapping recorder has written over.
    std::size_t WrittenCount(PmDeviceID device) const;
    std::vector<RecordedEvent> Written(PmDeviceID device, std::size_t first = 0) const;
    // The recorded writes in place, without copying or allocating; valid until the next
    // write or clear, and only while nothing writes to the device.
    std::span<const RecordedEvent> WrittenView(PmDeviceID device) const;
    // Only while nothing writes to the device.
    void ClearWritten(PmDeviceID device);
    // With wrap on, a full recorder starts again at its beginning instead of dropping.
    void SetRecorderWrap(PmDeviceID device, bool wrap);
    std::size_t DroppedWrites(PmDeviceID device) const;
    // Reading the clock is most of what a recorded write costs; benchmarks of the
    // engine's own time may switch it off (times are then 0).
    void SetRecordTimes(PmDeviceID device, bool recordTimes);

    bool IsOpen(PmDeviceID device) const;
    int OpenCount(PmDeviceID device) const;  // successful opens so far

    // After `skip` successful calls of this kind, the next one fails once with `error`.
    void FailCall(Call call, PmError error, int skip = 0);
    void SetHostErrorText(const std::string& text);

    // The devices the next Initialize lists, as a rescan after plugging finds them. The
    // ports of the earlier list go with their recordings; none may be open.
    void ReplaceDevices(const std::vector<Device>& devices);

    PmError Initialize() override;
    PmError Terminate() override;
    int CountDevices() override;
    const PmDeviceInfo* GetDeviceInfo(PmDeviceID id) override;
    PmError OpenInput(PortMidiStream** stream, PmDeviceID device, void* driverInfo,
                      int32_t bufferSize, PmTimeProcPtr timeProc, void* timeInfo) override;
    PmError OpenOutput(PortMidiStream** stream, PmDeviceID device, void* driverInfo,
                       int32_t bufferSize, PmTimeProcPtr timeProc, void* timeInfo,
                       int32_t latency) override;
    PmError Close(PortMidiStream* stream) override;
    PmError Poll(PortMidiStream* stream) override;
    int Read(PortMidiStream* stream, PmEvent* buffer, int32_t length) override;
    PmError Write(PortMidiStream* stream, PmEvent* buffer, int32_t length) override;
    const char* GetErrorText(PmError error) override;
    void GetHostErrorText(char* message, unsigned int length) override;

  private:
    struct Port;
    struct FailureSlot {
        std::atomic<int> remaining{-1};  // -1: no failure armed
        std::atomic<int> error{pmNoError};
    };

    Port* PortOf(PortMidiStream* stream, bool wantInput) const;
    Port* PortOf(PmDeviceID device) const;
    bool Fails(Call call, PmError* error);
    void MakePorts(const std::vector<Device>& devices);

    std::size_t outputCapacity_;
    std::vector<std::unique_ptr<Port>> ports_;
    std::optional<std::vector<Device>> nextDevices_;  // for the next Initialize
    FailureSlot failures_[static_cast<int>(Call::Terminate) + 1];
    mutable std::mutex hostErrorMutex_;
    std::string hostErrorText_;
};

}  // namespace keytrig::engine
