/*
 * Turns a worked timeline into the messages it should produce, its inputs as text, or its inputs
 * as a MIDI file. The maps are walked in ascending key order, so output follows time, and inputs
 * sharing a tick keep their listed order.
 */
#include "TimelineFiles.h"

#include <cstdio>
#include <map>

namespace keytrig::test {

using namespace model;
using namespace engine;

std::vector<TimedMessage> ExpectedMessages(const TimelineCase& c) {
    std::vector<TimedMessage> messages;
    for (const auto& [tick, expectation] : c.expected) {
        for (const MidiBytes& m : expectation.sent) {
            messages.push_back({tick, m.ToMessage()});
        }
    }
    return messages;
}

std::string TimelineText(const TimelineCase& c) {
    std::string text = "# " + c.name + "\n\n";
    bool upper = false;
    for (const auto& [tick, inputs] : c.inputs) {
        for (const Input& i : inputs) {
            char line[64];
            // The style flips with each input: 0x90, 1, 100 at 0 gives "0 90 01 64", then 0x80, 1,
            // 0 at 1000 gives "1000", a tab and "80 01 0  # key" with a CRLF.
            std::snprintf(line, sizeof line,
                          upper ? "%d\t%X 0%x %x  # key\r\n" : "%d %x %02x %02x\n", tick, i.status,
                          i.key, i.velocity);
            text += line;
            upper = !upper;
        }
    }
    return text;
}

std::vector<uint8_t> TimelineMidiFile(const TimelineCase& c) {
    // Tick 96 falls at 600 ms; 77 more at 499,000/96 µs add 400.24 ms, and 60 more at 5 ms add
    // 300. Inputs at other times make at() throw.
    const std::map<int, uint32_t> tickOfMs = {{0, 0}, {1000, 173}, {1300, 233}};
    // Writes one or two bytes, so v must stay below 16,384. For 173 it writes 0x81, then 0x2D.
    auto vlq = [](std::vector<uint8_t>& out, uint32_t v) {
        if (v >= 0x80) {
            out.push_back(static_cast<uint8_t>(0x80 | v >> 7));
        }
        out.push_back(v & 0x7F);
    };
    auto chunk = [](std::vector<uint8_t>& file, const char* id, const std::vector<uint8_t>& body) {
        file.insert(file.end(), id, id + 4);
        const uint32_t n = static_cast<uint32_t>(body.size());
        for (int shift = 24; shift >= 0; shift -= 8) {
            file.push_back(static_cast<uint8_t>(n >> shift));
        }
        file.insert(file.end(), body.begin(), body.end());
    };
    // Tempo events hold a delta, FF 51 03 and three big-endian bytes: 09 27 C0 is 600,000. The
    // deltas 0x60 and 0x4D are 96 and 77, which add up to 173.
    const std::vector<uint8_t> tempoTrack = {
        0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,  // 600,000
        0x60, 0xFF, 0x51, 0x03, 0x07, 0x9D, 0x38,  // tick 96: 499,000
        0x4D, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  // tick 173: 480,000
        0x00, 0xFF, 0x2F, 0x00};
    std::vector<uint8_t> noteTrack;
    uint32_t lastTick = 0;
    int runningStatus = -1;
    for (const auto& [ms, inputs] : c.inputs) {
        for (const Input& i : inputs) {
            const uint32_t tick = tickOfMs.at(ms);
            vlq(noteTrack, tick - lastTick);
            lastTick = tick;
            // A repeated status byte is left out: a 0x90 at 1300 that follows a 0x90 at 1000
            // writes just its delta, key and velocity.
            if (i.status != runningStatus) {
                noteTrack.push_back(static_cast<uint8_t>(i.status));
                runningStatus = i.status;
            }
            noteTrack.push_back(static_cast<uint8_t>(i.key));
            noteTrack.push_back(static_cast<uint8_t>(i.velocity));
        }
    }
    noteTrack.insert(noteTrack.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file;
    chunk(file, "MThd", {0x00, 0x01, 0x00, 0x02, 0x00, 0x60});
    chunk(file, "MTrk", tempoTrack);
    chunk(file, "MTrk", noteTrack);
    return file;
}

}  // namespace keytrig::test
