/*
 * Decodes MIDI files and event text into timed messages so that tests can compare them with what
 * was meant to be written. Departures from the expected form are recorded as test failures, and
 * parsing then goes on. The file reader walks one track, adding up deltas into an absolute tick
 * that it attaches to each message and to the tempo and end marks.
 */
#include "IndependentMidiReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace keytrig::test {

using namespace engine;

namespace {

// Reads n bytes, at most 4, with the highest first: 01 E0 gives 1 * 256 + 224 = 480. at() throws
// when the data is too short.
uint32_t Be(const std::vector<uint8_t>& b, std::size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        v = v << 8 | b.at(at + i);
    }
    return v;
}

}  // namespace

WrittenFile ReadWrittenMidiFile(const std::vector<uint8_t>& b) {
    WrittenFile f;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "MThd");
    EXPECT_EQ(Be(b, 4, 4), 6u);
    f.format = static_cast<int>(Be(b, 8, 2));
    f.tracks = static_cast<int>(Be(b, 10, 2));
    f.division = static_cast<int>(Be(b, 12, 2));
    EXPECT_EQ(std::string(b.begin() + 14, b.begin() + 18), "MTrk");
    // The track's data starts at 22, after the 14-byte file header and the 8-byte chunk header.
    const std::size_t end = 22 + Be(b, 18, 4);
    EXPECT_EQ(end, b.size()) << "track length";
    std::size_t at = 22;
    int64_t tick = 0;
    while (at < end && f.endTick < 0) {
        uint32_t delta = 0;
        uint8_t c;
        // Each byte adds seven bits, and a set top bit means another follows: 81 48 gives 1 * 128
        // + 72 = 200.
        do {
            c = b.at(at++);
            delta = delta << 7 | (c & 0x7F);
        } while (c & 0x80);
        tick += delta;
        const uint8_t status = b.at(at++);
        if (status == 0xFF) {
            const uint8_t type = b.at(at++);
            const uint8_t length = b.at(at++);
            if (type == 0x51 && length == 3) {
                f.tempo = Be(b, at, 3);
                f.tempoTick = tick;
            } else if (type == 0x2F && length == 0) {
                // This also ends the loop, so the check after it catches bytes that follow the end
                // of track.
                f.endTick = tick;
            } else if (type == 0x01 && length == 0) {
                // an empty text event joins the deltas of a gap too long for one
            } else {
                ADD_FAILURE() << "unexpected meta event " << int{type};
            }
            at += length;
            continue;
        }
        EXPECT_GE(status, 0x80) << "every message carries its status byte";
        // Program change and channel pressure carry one data byte. Reading a second would swallow
        // the next delta.
        const bool one = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0;
        const uint8_t d1 = b.at(at++);
        const uint8_t d2 = one ? 0 : b.at(at++);
        f.messages.push_back({tick, midi::MakeMessage(status, d1, d2)});
    }
    EXPECT_EQ(at, end) << "nothing after the end of track";
    return f;
}

std::vector<TimedMessage> ParseTextLines(const std::string& text) {
    std::vector<TimedMessage> messages;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        long long ms;
        unsigned status, d1, d2;
        // Takes any non-blank character left after the third byte, which makes sscanf return 5
        // instead of 4.
        char check[2];
        EXPECT_EQ(std::sscanf(line.c_str(), "%lld %2x %2x %2x%1s", &ms, &status, &d1, &d2, check),
                  4)
            << line;
        // Three times a space and two digits make 9, so "12 90 3c 64" must be 2 + 9 = 11 long.
        EXPECT_EQ(line.size(), std::to_string(ms).size() + 9) << "two digits per byte: " << line;
        messages.push_back({ms, midi::MakeMessage(status, d1, d2)});
    }
    return messages;
}

}  // namespace keytrig::test
