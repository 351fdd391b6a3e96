#pragma once

#include <initializer_list>
#include <string>

namespace keytrig::midi {

// What is process-wide by nature, in one place: the first-failure latch and the fatal-error
// path that every checked MIDI library call and the engine's queues end in, and the error
// hooks of libraries that take no user data. Nothing else in the core keeps state outside
// an object.

// Ends the process after a failure: prints the texts on standard output (as data, never as
// a format), with "type any key..." after them when `prompt`, tells the observer, waits for
// a key when standard input is a terminal, and exits with `code`. The first failure wins:
// a second thread that fails meanwhile waits while the first one ends the process.
[[noreturn]] void FailAndExit(std::initializer_list<const char*> texts, bool prompt, int code);
// A message of the program's own: exit code 1, no prompt.
[[noreturn]] void FailWithMessage(const char* text);

// Called with the whole message, once, before a fatal failure ends the process, on the
// thread that failed. The window program shows it in a message box when that thread is
// its own; the timer thread must never wait for the user interface.
using FatalErrorObserver = void (*)(const std::string& message);
void SetFatalErrorObserver(FatalErrorObserver observer);

}  // namespace keytrig::midi
