/*
 * Gives outputs a default all-or-nothing group send, checking room first because a written message
 * cannot be taken back.
 */
#include "keytrig/midi/port/MidiPorts.h"

namespace keytrig::midi {

bool MidiOutput::WriteGroup(std::span<const MessageWord> messages, int64_t dueNs) {
    if (Room() < messages.size()) {
        return false;
    }
    for (const MessageWord message : messages) {
        Write(message, dueNs);
    }
    return true;
}

}  // namespace keytrig::midi
