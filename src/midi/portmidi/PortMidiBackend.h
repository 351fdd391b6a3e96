/*
 * Declares the MidiBackend that stands for the real PortMidi library. It has no data members: the
 * device list and the streams live in the library, so two objects of this class would act on the
 * same ones.
 */
#pragma once

#include "keytrig/midi/port/MidiBackend.h"

namespace keytrig::engine {

// Forwards every call to the PortMidi library.
class PortMidiBackend final : public MidiBackend {
  public:
    PmError Initialize() override;
    // Acts on the whole process, not just on this object.
    PmError Terminate() override;
    int CountDevices() override;
    const PmDeviceInfo* GetDeviceInfo(PmDeviceID id) override;
    PmError OpenInput(PortMidiStream** stream, PmDeviceID device, void* driverInfo,
                      int32_t bufferSize, PmTimeProcPtr timeProc, void* timeInfo) override;
    PmError OpenOutput(PortMidiStream** stream, PmDeviceID device, void* driverInfo,
                       int32_t bufferSize, PmTimeProcPtr timeProc, void* timeInfo,
                       int32_t latency) override;
    // After this the stream pointer must not be used again.
    PmError Close(PortMidiStream* stream) override;
    PmError Poll(PortMidiStream* stream) override;
    int Read(PortMidiStream* stream, PmEvent* buffer, int32_t length) override;
    PmError Write(PortMidiStream* stream, PmEvent* buffer, int32_t length) override;
    const char* GetErrorText(PmError error) override;
    void GetHostErrorText(char* message, unsigned int length) override;
};

}  // namespace keytrig::engine
