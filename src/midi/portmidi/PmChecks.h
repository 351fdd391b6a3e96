#pragma once

#include <portmidi.h>

#include <string>

namespace keytrig::engine {

// Every PortMidi result passes one of these. A failure prints its message on standard
// output, waits for a key when standard input is a terminal, and ends the process:
// exit code -1 for PortMidi errors, 1 for FailWithMessage.
[[noreturn]] void FailAndExit();
void CheckPm(int result);
void CheckPmStream(int result, PortMidiStream* stream);
[[noreturn]] void FailWithMessage(const char* text);

// Called with the whole message, once, before a fatal failure ends the process, on the
// thread that failed. The window program shows it in a message box when that thread is
// its own; the timer thread must never wait for the user interface.
using FatalErrorObserver = void (*)(const std::string& message);
void SetFatalErrorObserver(FatalErrorObserver observer);

}  // namespace keytrig::engine
