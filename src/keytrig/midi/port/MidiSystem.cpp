#include "keytrig/midi/port/MidiSystem.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace keytrig::midi {

namespace {
// The process-wide state, and all of it.
struct MidiSystemState {
    std::atomic<FatalErrorObserver> fatalErrorObserver{nullptr};
    // Taken by the first failure and never released.
    std::mutex failureLatch;
};
MidiSystemState midiSystem;

// One key press on a terminal; a program without a console must not hang here.
void WaitForKey() {
    if (isatty(STDIN_FILENO) == 0) {
        return;
    }
    termios saved{};
    const bool raw = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (raw) {
        termios single = saved;
        single.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        single.c_cc[VMIN] = 1;
        single.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &single);
    }
    char key;
    [[maybe_unused]] ssize_t n = read(STDIN_FILENO, &key, 1);
    if (raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
}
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
    WaitForKey();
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
