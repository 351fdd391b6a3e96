/*
 * Filters alsa-lib's error messages and prints the rest as single lines on standard error, through
 * a handler that RouteAlsaMessages installs.
 */
#include "keytrig/midi/portmidi/AlsaMessages.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace keytrig::midi {

namespace {
// PortMidi opens the sequencer at every initialisation; without one that is no news.
bool IsMissingSequencer(const char* function, int err) {
    // The null check must come before strcmp; the error number is accepted with either sign.
    return function != nullptr && std::strcmp(function, "snd_seq_hw_open") == 0 &&
           (err == -ENOENT || err == ENOENT);
}

void OnAlsaMessage(const char* /*file*/, int /*line*/, const char* function, int err,
                   const char* format, ...) {
    if (IsMissingSequencer(function, err)) {
        return;
    }
    // vsnprintf cuts a longer message to 511 characters and still terminates it.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "keytrig: ALSA: %s%s%s\n", text, err != 0 ? ": " : "",
                 err != 0 ? snd_strerror(err) : "");
}
}  // namespace

void RouteAlsaMessages() {
    snd_lib_error_set_handler(&OnAlsaMessage);
}

}  // namespace keytrig::midi
