#pragma once

#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

#include "keytrig/midi/portmidi/PmChecks.h"

namespace keytrig::test {

// Death tests match standard error; the PortMidi checks print on standard output.
inline void StdoutToStderr() {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

// A death-test pattern that matches exactly this text.
inline std::string Exactly(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return "^" + std::regex_replace(text, special, R"(\$&)") + "$";
}

// What a failed PortMidi call prints before it ends the program.
inline std::string PortMidiFailure(int error) {
    return std::string("PortMidi call failed...\n") + midi::PortMidiErrorText(error) +
           "\ntype any key...\n";
}

}  // namespace keytrig::test
