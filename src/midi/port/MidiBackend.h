#pragma once

#include <portmidi.h>

namespace keytrig::engine {

// The buffer PortMidi gives an input stream opened with a buffer size of 0.
inline constexpr int32_t kPortMidiDefaultBufferSize = 256;

// Every PortMidi device call of the program goes through this interface, so that tests
// and tools can run the engine on in-memory ports. The queues and PortTime are always
// PortMidi's own and are not part of it.
class MidiBackend {
  public:
    virtual ~MidiBackend() = default;

    virtual PmError Initialize() = 0;
    // Ends PortMidi's device list; Initialize after it lists the devices there are now.
    virtual PmError Terminate() = 0;
    virtual int CountDevices() = 0;
    virtual const PmDeviceInfo* GetDeviceInfo(PmDeviceID id) = 0;
    virtual PmError OpenInput(PortMidiStream** stream, PmDeviceID device, void* driverInfo,
                              int32_t bufferSize, PmTimeProcPtr timeProc, void* timeInfo) = 0;
    virtual PmError OpenOutput(PortMidiStream** stream, PmDeviceID device, void* driverInfo,
                               int32_t bufferSize, PmTimeProcPtr timeProc, void* timeInfo,
                               int32_t latency) = 0;
    virtual PmError Close(PortMidiStream* stream) = 0;
    virtual PmError Poll(PortMidiStream* stream) = 0;
    virtual int Read(PortMidiStream* stream, PmEvent* buffer, int32_t length) = 0;
    virtual PmError Write(PortMidiStream* stream, PmEvent* buffer, int32_t length) = 0;
    virtual const char* GetErrorText(PmError error) = 0;
    virtual void GetHostErrorText(char* message, unsigned int length) = 0;
};

// The backend in use: PortMidi with JACK beside it unless a test or tool installed another
// one.
MidiBackend& midiBackend();

// Installs a backend (nullptr restores PortMidi) and returns the one installed before
// (nullptr for PortMidi), so a caller can put it back. Only while the engine is not started.
MidiBackend* SetMidiBackend(MidiBackend* backend);

}  // namespace keytrig::engine
