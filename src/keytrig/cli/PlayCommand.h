#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "keytrig/cli/ClockOptions.h"
#include "keytrig/model/Result.h"

namespace keytrig::cli {

// devices: every MIDI device PortMidi reports, one a line.
model::Outcome RunDevices(std::ostream& out, std::ostream& notes);

struct PlayOptions {
    std::string preset;
    std::string in;  // a device number or a part of a name
    std::string out;
    int32_t inChannel = 1;
    int32_t outChannel = 1;
    bool stats = false;
    bool changedOnly = false;  // "Send Changed Values Only"
    ClockOptionText clock;
};

// play: the engine on the real timer and devices, started, given its devices and stopped
// as the window program does it, until SIGINT or SIGTERM. A line on `out` whenever a key
// starts or stops playing; with stats, the tick meter's line every 10 s and at the end.
model::Outcome RunPlay(const PlayOptions& options, std::ostream& out, std::ostream& notes);

}  // namespace keytrig::cli
