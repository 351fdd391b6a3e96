#pragma once

namespace keytrig::platform {

// One key press, read without echo and without waiting for Enter, when standard input is
// a terminal; returns at once when it is not (a program without a console must not hang).
void WaitForKeyOnTerminal();

// The width in columns of the terminal that standard output is, 0 when it is none.
int StandardOutputColumns();

}  // namespace keytrig::platform
