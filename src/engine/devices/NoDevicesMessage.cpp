/*
 * Builds the text for an empty device list, adding a cause and remedy when the sequencer's device
 * node is missing.
 */
#include "keytrig/engine/devices/NoDevicesMessage.h"

#include <sys/stat.h>

namespace keytrig::engine {

bool AlsaSequencerPresent(const char* sequencerPath) {
    struct stat info {};
    // stat needs no permission on the node itself, so one the user may not open still counts as
    // present.
    return stat(sequencerPath, &info) == 0;
}

std::string NoDevicesMessage(const char* sequencerPath) {
    std::string message = "PortMidi reports no MIDI devices";
    if (!AlsaSequencerPresent(sequencerPath)) {
        message += std::string(": the ALSA sequencer is not there (no ") + sequencerPath +
                   "); load its kernel module with \"modprobe snd-seq\" or give this system "
                   "its sound devices";
    }
    return message;
}

}  // namespace keytrig::engine
