/*
 * Blocks, handles and re-raises the stop signals. One list of signals feeds both the scoped block
 * and the handler's mask, so a signal added to it takes part in both.
 */
#include "keytrig/platform/Signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace keytrig::platform {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

static_assert(sizeof(sigset_t) <= StopSignalBlock::kSignalSetBytes && alignof(sigset_t) <= 8);

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

}  // namespace

StopSignalBlock::StopSignalBlock() {
    const sigset_t set = StopSignalSet();
    // Keeps the mask from before, so that nested blocks restore correctly: the inner one leaves
    // the signals blocked.
    pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(saved_));
}

StopSignalBlock::~StopSignalBlock() {
    // A stop signal that arrived meanwhile is pending and gets delivered once this unblocks it.
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

void HandleStopSignals(StopSignalHandler handler) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = StopSignalSet();  // one handler at a time
    for (int signal : kStopSignals) {
        sigaction(signal, &action, nullptr);
    }
}

// Only async-signal-safe calls.
void EndBySignal(int signal) noexcept {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // While its own handler runs the signal is blocked, and raise would only leave it pending.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);  // not reached unless the signal is ignored after all
}

void IgnoreBrokenPipes() {
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace keytrig::platform
