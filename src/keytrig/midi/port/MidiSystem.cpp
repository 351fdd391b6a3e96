#include "keytrig/midi/port/MidiSystem.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "keytrig/platform/Terminal.h"

namespace keytrig::midi {

namespace {
// The process-wide state, and all of it.
struct MidiSystemState {
    std::atomic<FatalErrorObserver> fatalErrorObserver{nullptr};
    // Taken by the first failure and never released.
    std::mutex failureLatch;
};
MidiSystemState midiSystem;
}  // namespace

void SetFatalErrorObserver(FatalErrorObserver observer) {
    midiSystem.fatalErrorObserver = observer;
}

void FailAndExit(std::initializer_list<const char*> texts, bool prompt, int code) {
    midiSystem.failureLatch.lock();
    std::string message;
    for (const char* text : texts) {
        std::fputs(text, stdout);
        message += text;
    }
    if (prompt) {
        std::fputs("type any key...", stdout);
    }
    std::fflush(stdout);
    if (FatalErrorObserver observer = midiSystem.fatalErrorObserver.load()) {
        observer(message);
    }
    platform::WaitForKeyOnTerminal();
    if (prompt) {
        std::fputs("\n", stdout);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // No static destructors: the other thread may still be inside the engine.
    std::_Exit(code);
}

void FailWithMessage(const char* text) {
    FailAndExit({text, "\n"}, false, 1);
}

}  // namespace keytrig::midi
