/*
 * Hands each MidiBackend call to the PortMidi function of the same purpose, with the arguments in
 * the same order. Results go back unchanged and unchecked, so a caller has to look for negative
 * error codes itself.
 */
#include "keytrig/midi/portmidi/PortMidiBackend.h"

#include <atomic>

namespace keytrig::engine {

PmError PortMidiBackend::Initialize() {
    return Pm_Initialize();
}
PmError PortMidiBackend::Terminate() {
    return Pm_Terminate();
}
int PortMidiBackend::CountDevices() {
    return Pm_CountDevices();
}
// The structure belongs to PortMidi: callers read it and must not free it.
const PmDeviceInfo* PortMidiBackend::GetDeviceInfo(PmDeviceID id) {
    return Pm_GetDeviceInfo(id);
}

PmError PortMidiBackend::OpenInput(PortMidiStream** stream, PmDeviceID device, void* driverInfo,
                                   int32_t bufferSize, PmTimeProcPtr timeProc, void* timeInfo) {
    return Pm_OpenInput(stream, device, driverInfo, bufferSize, timeProc, timeInfo);
}

// The latency decides whether PortMidi heeds event timestamps: with 0 it ignores them and sends at
// once.
PmError PortMidiBackend::OpenOutput(PortMidiStream** stream, PmDeviceID device, void* driverInfo,
                                    int32_t bufferSize, PmTimeProcPtr timeProc, void* timeInfo,
                                    int32_t latency) {
    return Pm_OpenOutput(stream, device, driverInfo, bufferSize, timeProc, timeInfo, latency);
}

PmError PortMidiBackend::Close(PortMidiStream* stream) {
    return Pm_Close(stream);
}
PmError PortMidiBackend::Poll(PortMidiStream* stream) {
    return Pm_Poll(stream);
}

// One int carries both outcomes: the number of events read, or a negative PmError.
int PortMidiBackend::Read(PortMidiStream* stream, PmEvent* buffer, int32_t length) {
    return Pm_Read(stream, buffer, length);
}

PmError PortMidiBackend::Write(PortMidiStream* stream, PmEvent* buffer, int32_t length) {
    return Pm_Write(stream, buffer, length);
}

const char* PortMidiBackend::GetErrorText(PmError error) {
    return Pm_GetErrorText(error);
}

// The text is written into the caller's buffer, whose size is `length`.
void PortMidiBackend::GetHostErrorText(char* message, unsigned int length) {
    Pm_GetHostErrorText(message, length);
}

}  // namespace keytrig::engine
