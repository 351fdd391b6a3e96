/*
 * Reads single keys from the terminal and asks for its width. The key wait switches line mode and
 * echo off for one read, then puts the saved settings back.
 */
#include "keytrig/platform/Terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace keytrig::platform {

void WaitForKeyOnTerminal() {
    if (isatty(STDIN_FILENO) == 0) {
        return;
    }
    termios saved{};
    const bool raw = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (raw) {
        termios single = saved;
        single.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        // The read returns as soon as one byte is there and waits for it without a time limit.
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

int StandardOutputColumns() {
    winsize terminal{};
    if (isatty(STDOUT_FILENO) == 0 || ioctl(STDOUT_FILENO, TIOCGWINSZ, &terminal) != 0) {
        return 0;
    }
    return terminal.ws_col;
}

}  // namespace keytrig::platform
