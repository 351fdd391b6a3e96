#pragma once

namespace keytrig::midi {

// Every PortMidi result passes one of these: a negative result ends the process with
// "PortMidi call failed...", PortMidi's text for it and "type any key...", exit code -1.
// For pmHostError, CheckPmStream prints the host's text instead: `hostText` where the
// caller has it, else PortMidi's own.
void CheckPm(int result);
void CheckPmStream(int result, const char* hostText = nullptr);

// PortMidi's error codes that code outside this folder names, without PortMidi's header.
inline constexpr int kPmHostError = -10000;
inline constexpr int kPmInvalidDeviceId = -9999;
inline constexpr int kPmInsufficientMemory = -9998;
inline constexpr int kPmBufferOverflow = -9996;
inline constexpr int kPmBadPtr = -9995;
inline constexpr int kPmInternalError = -9993;

// PortMidi's text for an error code.
const char* PortMidiErrorText(int error);

}  // namespace keytrig::midi
