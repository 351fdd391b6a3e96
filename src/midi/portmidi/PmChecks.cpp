#include "keytrig/midi/portmidi/PmChecks.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>

#include "keytrig/midi/port/MidiBackend.h"

namespace keytrig::engine {

namespace {
std::atomic<FatalErrorObserver> fatalErrorObserver{nullptr};

// Taken by the first failure and never released: a second thread that fails meanwhile
// waits here while the first one ends the process.
std::mutex failureMutex;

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

// Texts from PortMidi and the system are printed as data, never as a format.
[[noreturn]] void Fail(std::initializer_list<const char*> texts, bool prompt, int code) {
    failureMutex.lock();
    std::string message;
    for (const char* text : texts) {
        std::fputs(text, stdout);
        message += text;
    }
    if (prompt) {
        std::fputs("type any key...", stdout);
    }
    std::fflush(stdout);
    if (FatalErrorObserver observer = fatalErrorObserver.load()) {
        observer(message);
    }
    WaitForKey();
    if (prompt) {
        std::fputs("\n", stdout);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // No static destructors: the other thread may still be inside the model.
    std::_Exit(code);
}
}  // namespace

void SetFatalErrorObserver(FatalErrorObserver observer) {
    fatalErrorObserver = observer;
}

void FailAndExit() {
    Fail({}, true, -1);
}

void CheckPm(int result) {
    if (result < 0) {
        Fail({"PortMidi call failed...\n", midiBackend().GetErrorText(static_cast<PmError>(result)),
              "\n"},
             true, -1);
    }
}

void CheckPmStream(int result, PortMidiStream* /*stream*/) {
    if (result != pmHostError) {
        CheckPm(result);
        return;
    }
    char text[256] = {};
    midiBackend().GetHostErrorText(text, sizeof text);
    Fail({text, "\n"}, true, -1);
}

void FailWithMessage(const char* text) {
    Fail({text, "\n"}, false, 1);
}

}  // namespace keytrig::engine
