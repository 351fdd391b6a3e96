#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "keytrig/engine/offline/TimedMessage.h"
#include "keytrig/model/Result.h"

namespace keytrig::io {

// One channel message of a Standard MIDI File with its exact time.
struct SmfEvent {
    int64_t tick;   // in the file's division, from the start of its track
    int64_t time;   // exact: time / SmfSequence::unitsPerMs milliseconds
    int32_t track;  // 0-based, counting track chunks only
    midi::MessageWord message;
};

struct SmfSequence {
    int32_t format = 0;  // 0 or 1
    int32_t trackCount = 0;
    uint16_t division = 0;  // the header's division word as stored
    int64_t unitsPerMs = 1;
    // Merged in time order; equal times keep track order, then file order.
    std::vector<SmfEvent> events;

    int64_t FlooredMs(const SmfEvent& event) const { return event.time / unitsPerMs; }
};

// Reads a type 0 or type 1 file of any division. Channel messages are kept (running
// status honoured, also across meta and sysex events); meta and sysex events are skipped
// after their tempo, if any, is taken, except escapes (F7) that hold one system real-time
// message or a song position pointer, which are kept as that message. The tempo map is that of the
// first track; tempo events in other tracks are ignored. Malformed or hostile input gives a
// one-line reason with the track and byte offset where it was found.
model::Result<SmfSequence> ReadSmf(std::span<const uint8_t> bytes);

// As ReadSmf, with the path in front of every message.
model::Result<SmfSequence> ReadSmfFile(const std::string& path);

// The events with their times floored to whole milliseconds, in the same order.
std::vector<engine::TimedMessage> ToTimedMessages(const SmfSequence& sequence);

}  // namespace keytrig::io
