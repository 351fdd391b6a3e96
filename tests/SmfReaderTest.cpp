/*
 * Standard MIDI File images are assembled byte by byte in memory and handed to ReadSmf, whose
 * result is checked in two ways. Well-formed images go through FlooredEvents, or are read directly
 * where exact times matter, and the events are compared with times, tracks and messages worked out
 * by hand. Malformed images must yield an error that contains a given text. The builders nest:
 * Chunk frames a body, Header and Type0 use it, and Concat joins the pieces into a file. Only the
 * last test goes through the disk, to check how ReadSmfFile puts the path into its messages.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "keytrig/io/SmfReader.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace io;

namespace {

using Bytes = std::vector<uint8_t>;

// Takes exactly four characters from `id`, so a shorter string would be read past its end. The
// length field comes from the body and so always agrees with it; cases that need a false length
// spell out their bytes by hand.
Bytes Chunk(const char* id, const Bytes& body) {
    Bytes chunk(id, id + 4);
    const uint32_t n = static_cast<uint32_t>(body.size());
    // Big-endian, as the file format wants: a body of 6 bytes gives 00 00 00 06. `shift` must be
    // signed, because the loop ends when it reaches -8.
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk.push_back(static_cast<uint8_t>(n >> shift));
    }
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

// The track count is written as given and not compared with the chunks that follow, which lets a
// case announce 2 tracks and supply 1. Each value is split high byte first, so division 0xE728
// becomes E7 28.
Bytes Header(uint16_t format, uint16_t tracks, uint16_t division) {
    return Chunk("MThd", {static_cast<uint8_t>(format >> 8), static_cast<uint8_t>(format),
                          static_cast<uint8_t>(tracks >> 8), static_cast<uint8_t>(tracks),
                          static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)});
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Adds no end-of-track event, so `track` is the complete chunk body. With the default division of
// 96 and no tempo event, 96 ticks last 500 ms.
Bytes Type0(const Bytes& track, uint16_t division = 96) {
    return Concat({Header(0, 1, division), Chunk("MTrk", track)});
}

// The part of an event that the tests compare as a list: whole milliseconds, rounded down, without
// the tick. `track` counts from 0, whereas the reader's error messages count tracks from 1.
struct Floored {
    int64_t ms;
    int32_t track;
    midi::MessageWord message;
    friend bool operator==(const Floored&, const Floored&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Floored& f) {
        // std::hex stays set on a stream, so std::dec is needed to keep later numbers in the same
        // failure message decimal.
        return out << f.ms << " ms, track " << f.track << ": " << std::hex << f.message << std::dec;
    }
};

// A refused file is reported as a failure and gives an empty list. EXPECT_TRUE is used because
// ASSERT_TRUE returns without a value and would not compile in a function that returns a vector.
std::vector<Floored> FlooredEvents(const Bytes& file) {
    const Result<SmfSequence> sequence = ReadSmf(file);
    EXPECT_TRUE(sequence) << sequence.error();
    std::vector<Floored> events;
    if (sequence) {
        for (const SmfEvent& e : sequence->events) {
            events.push_back({sequence->FlooredMs(e), e.track, e.message});
        }
    }
    return events;
}

// Division 3 at 1,000 µs a quarter note: every tick lasts a third of a millisecond. A sum
// of thirds in floating point drifts below whole milliseconds; exact times never do.
TEST(SmfReaderTest, MetricalTimesAreExact) {
    // Tempo 00 03 E8 is 1,000 µs, followed by the first note-on at tick 1. The loop below starts
    // at 1 because that event is already present, and its events omit the status byte, relying on
    // running status.
    Bytes track = {0x00, 0xFF, 0x51, 0x03, 0x00, 0x03, 0xE8, 0x01, 0x90, 0x3C, 0x40};
    constexpr int kEvents = 3000;
    for (int i = 1; i < kEvents; ++i) {
        track.insert(track.end(), {0x01, 0x3C, 0x40});
    }
    const Result<SmfSequence> sequence = ReadSmf(Type0(track, 3));
    ASSERT_TRUE(sequence) << sequence.error();
    ASSERT_EQ(sequence->events.size(), static_cast<std::size_t>(kEvents));
    // At 3000 units per ms a tick of a third of a millisecond is exactly 1000 units. Event 4
    // therefore has time 4000 and floors to 1 ms, the same as 4 / 3 in integers.
    EXPECT_EQ(sequence->unitsPerMs, 3000);
    for (int k = 1; k <= kEvents; ++k) {
        const SmfEvent& e = sequence->events[k - 1];
        ASSERT_EQ(e.tick, k);
        ASSERT_EQ(e.time, int64_t{k} * 1000);
        ASSERT_EQ(sequence->FlooredMs(e), k / 3) << "event " << k;
    }
}

// Running status (also after meta and sysex events), one-byte messages, skipped meta and
// sysex events, a longer header, an unknown chunk and a track without an end-of-track.
TEST(SmfReaderTest, Type0EventsAtTheDefaultTempo) {
    const Bytes track = {
        0x00, 0x90, 0x3C, 0x64,                   // 0
        0x00, 0xFF, 0x01, 0x03, 'a',  'b',  'c',  // text
        0x60, 0x3C, 0x00,                         // tick 96 = 500 ms, running status
        0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7,       // sysex
        0x01, 0xC5, 0x07,                         // tick 97 = 505.2 ms
        0x00, 0x08,                               // running status of a program change
        0x00, 0xF7, 0x02, 0x01, 0x02,             // escaped sysex
        0x01, 0xE0, 0x00, 0x40,                   // tick 98 = 510.4 ms
    };
    // The header announces 8 bytes, so the reader has to skip AA BB by the length and not assume
    // 6. The unknown chunk doesn't count towards the one announced track, and its odd length of 3
    // is followed by no padding byte.
    const Bytes file = Concat({Chunk("MThd", {0, 0, 0, 1, 0, 96, 0xAA, 0xBB}),
                               Chunk("XFIH", {1, 2, 3}), Chunk("MTrk", track)});
    // A note-on with velocity 0 is expected back as status 90, not turned into a note-off, and a
    // program change has 0 as its second data byte.
    EXPECT_EQ(FlooredEvents(file),
              (std::vector<Floored>{{0, 0, midi::MakeMessage(0x90, 0x3C, 0x64)},
                                    {500, 0, midi::MakeMessage(0x90, 0x3C, 0)},
                                    {505, 0, midi::MakeMessage(0xC5, 7, 0)},
                                    {505, 0, midi::MakeMessage(0xC5, 8, 0)},
                                    {510, 0, midi::MakeMessage(0xE0, 0, 0x40)}}));
}

// The tempo map is the first track's (a tempo event in track 2 changes nothing); equal
// times keep track order, then file order; bytes after an end-of-track are not read.
TEST(SmfReaderTest, Type1MergesTracksInTimeOrder) {
    // The delta 83 60 is a variable-length number: 3 * 128 + 96 = 480 ticks, one quarter note at
    // this division.
    const Bytes track1 = {0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // 250,000 µs
                          0x83, 0x60, 0xB0, 0x07, 0x64,              // tick 480 = 250 ms
                          0x00, 0xFF, 0x2F, 0x00};
    // Its tempo is 1,000,000 µs; if it were applied, tick 480 would fall at 1000 ms instead of
    // 250.
    const Bytes track2 = {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,              // ignored
                          0x83, 0x60, 0x90, 0x40, 0x7F, 0x00, 0x80, 0x40, 0x00,  // 250 ms
                          0x00, 0xFF, 0x2F, 0x00, 0x99, 0x3C};  // not read after the end
    // 81 70 is 128 + 112 = 240 ticks. In the second event the first 81 begins the delta and the
    // next 81 is the note-off status for channel 2, so the two events lie at ticks 240 and 480.
    const Bytes track3 = {0x81, 0x70, 0x91, 0x30, 0x7F,         // tick 240 = 125 ms
                          0x81, 0x70, 0x81, 0x30, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes file = Concat(
        {Header(1, 3, 480), Chunk("MTrk", track1), Chunk("MTrk", track2), Chunk("MTrk", track3)});
    EXPECT_EQ(FlooredEvents(file),
              (std::vector<Floored>{{125, 2, midi::MakeMessage(0x91, 0x30, 0x7F)},
                                    {250, 0, midi::MakeMessage(0xB0, 0x07, 0x64)},
                                    {250, 1, midi::MakeMessage(0x90, 0x40, 0x7F)},
                                    {250, 1, midi::MakeMessage(0x80, 0x40, 0)},
                                    {250, 2, midi::MakeMessage(0x81, 0x30, 0)}}));
}

// The division's high byte is the negated frame rate in two's complement and its low byte the
// ticks per frame: E7 28 is -25 and 40, so 1000 ticks a second. `ticks` is written as a one-byte
// delta and has to stay below 0x80. The 1 µs tempo in each track would shrink the times to almost
// nothing if it counted.
TEST(SmfReaderTest, SmpteDivisionsGiveExactTimes) {
    struct Case {
        uint16_t division;
        uint8_t ticks;
        int64_t ms;
    };
    const Case cases[] = {
        {0xE728, 100, 100},   // 25 fps, 40 ticks a frame: 1 ms a tick
        {0xE804, 100, 1041},  // 24 fps, 4 ticks: 1,041.67 ms
        {0xE301, 30, 1001},   // 29.97 fps (30 drop-frame), 1 tick: 30 frames last 1,001 ms
        {0xE202, 7, 116},     // 30 fps, 2 ticks: 116.67 ms
    };
    for (const Case& c : cases) {
        const Bytes track = {0x00,    0xFF, 0x51, 0x03, 0x00, 0x00, 0x01,  // no effect here
                             c.ticks, 0x90, 0x3C, 0x40};
        EXPECT_EQ(FlooredEvents(Type0(track, c.division)),
                  (std::vector<Floored>{{c.ms, 0, midi::MakeMessage(0x90, 0x3C, 0x40)}}))
            << std::hex << c.division;
    }
}

// `error` need only occur somewhere in the message, so a case can leave out the position. `name`
// becomes part of the test's name and must be unique and made of letters and digits.
struct MalformedCase {
    const char* name;
    Bytes file;
    std::string error;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the file's
// bytes.
void PrintTo(const MalformedCase& c, std::ostream* out) {
    *out << c.name;
}

// Offsets: the header chunk takes bytes 0..13, a first track's data begins at byte 22.
const MalformedCase kMalformed[] = {
    {"Empty", {}, "not a Standard MIDI File (it does not begin with MThd)"},
    {"OtherFormat", Concat({Chunk("RIFF", {0, 0, 0, 0})}), "not a Standard MIDI File"},
    {"TruncatedHeader", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0},
     "the file ends inside its header chunk"},
    {"ShortHeaderLength", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1, 0, 96},
     "header chunk length 4 is below 6"},
    {"HeaderLengthPastTheEnd", Bytes{'M', 'T', 'h', 'd', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 96},
     "header chunk length 4294967295 runs past the end of the file"},
    {"Format2", Concat({Header(2, 1, 96), Chunk("MTrk", {})}),
     "format 2 (independent sequences) is not supported"},
    {"UnknownFormat", Concat({Header(7, 1, 96), Chunk("MTrk", {})}), "unknown format 7"},
    {"Format0WithTwoTracks", Concat({Header(0, 2, 96), Chunk("MTrk", {}), Chunk("MTrk", {})}),
     "format 0 needs exactly one track, the header says 2"},
    {"ZeroDivision", Type0({}, 0), "division 0 ticks per quarter note"},
    {"SmpteFrameRate", Type0({}, 0xE904), "SMPTE division with 23 frames per second"},
    {"SmpteZeroTicksPerFrame", Type0({}, 0xE700), "SMPTE division with 0 ticks per frame"},
    {"TrackLengthPastTheEnd",
     Concat({Header(0, 1, 96), Bytes{'M', 'T', 'r', 'k', 0, 0, 0x10, 0, 0, 0x90, 0x3C, 0x40}}),
     "track 1, byte 14: chunk length 4096 runs past the end of the file (4 bytes left)"},
    {"HugeTrackLength",
     Concat({Header(0, 1, 96), Bytes{'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xF0, 0}}),
     "chunk length 4294967280 runs past the end of the file (1 bytes left)"},
    {"UnknownChunkLengthPastTheEnd",
     Concat({Header(0, 1, 96), Bytes{'X', 'F', 'I', 'H', 0x7F, 0, 0, 0}}),
     "chunk 'XFIH', byte 14: chunk length 2130706432 runs past the end"},
    {"MissingTrack", Concat({Header(1, 2, 96), Chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00})}),
     "the file ends after 1 of 2 tracks"},
    {"TruncatedMessage", Type0({0x00, 0x90, 0x3C}),
     "track 1, byte 23: the chunk ends inside a message of status 90"},
    {"RunningStatusWithoutStatus", Type0({0x00, 0x3C, 0x40}),
     "track 1, byte 23: data byte 3c without a status byte"},
    {"FiveByteVariableLengthNumber", Type0({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40}),
     "track 1, byte 22: variable-length number longer than 4 bytes"},
    {"TruncatedDelta", Type0({0x00, 0x90, 0x3C, 0x40, 0x81}),
     "track 1, byte 26: the chunk ends inside a variable-length number"},
    {"NothingAfterDelta", Type0({0x00}), "the chunk ends before the event after a delta time"},
    {"TruncatedMeta", Type0({0x00, 0xFF}), "the chunk ends inside a meta event"},
    {"HugeMetaLength", Type0({0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}),
     "track 1, byte 23: meta event of 268435455 bytes runs past the end of its chunk (1 bytes "
     "left)"},
    {"HugeSysexLength", Type0({0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F}),
     "sysex event of 268435455 bytes runs past the end of its chunk (0 bytes left)"},
    {"ShortTempo", Type0({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}),
     "tempo event with 2 data bytes instead of 3"},
    {"ZeroTempo", Type0({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}),
     "tempo of 0 microseconds per quarter note"},
    {"SystemRealTimeStatus", Type0({0x00, 0xF8}), "status byte f8 is not allowed in a file"},
    {"EscapedSongPositionAbove7f", Type0({0x00, 0xF7, 0x03, 0xF2, 0x00, 0x80}),
     "track 1, byte 23: song position pointer with a data byte above 7f (00 80)"},
    {"StatusWhereDataBelongs", Type0({0x00, 0x90, 0x3C, 0x90, 0x40}),
     "byte 90 where status 90 needs a data byte (00 to 7f)"},
    {"TimeBeyondTheLongestSupported",
     Type0({0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x40}, 1),
     "track 1: an event at tick 268435455 lies beyond 1000000000000 ms"},
};

class SmfMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

// The assertion stops the test before error() is read from a successful result. Positions in the
// messages are file offsets: in TruncatedMessage byte 22 is the delta and byte 23 the status where
// the broken event begins. The time limit case uses 16,777,215 µs a tick, so tick 268,435,455 lies
// near 4.5 * 10^12 ms, above the limit of 10^12.
TEST_P(SmfMalformedTest, IsRefusedWithAMessage) {
    const Result<SmfSequence> sequence = ReadSmf(GetParam().file);
    ASSERT_FALSE(sequence);
    EXPECT_NE(sequence.error().find(GetParam().error), std::string::npos) << sequence.error();
}

INSTANTIATE_TEST_SUITE_P(Files, SmfMalformedTest, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike the table above, this compares whole messages: a file that can't be opened is quoted with
// the system's reason, while a fault in the contents follows the path and a colon.
TEST(SmfReaderTest, FileErrorsNameTheFile) {
    const std::string missing = ::testing::TempDir() + "/no-such-file.mid";
    EXPECT_EQ(ReadSmfFile(missing).error(),
              "cannot read '" + missing + "': No such file or directory");

    const std::string path = ::testing::TempDir() + "/smf-reader-test-format2.mid";
    const Bytes file = Concat({Header(2, 1, 96), Chunk("MTrk", {})});
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before ReadSmfFile opens it. Binary mode keeps the bytes free of newline
    // translation.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    // EXPECT_EQ lets the test continue after a mismatch, so the file is still removed.
    EXPECT_EQ(ReadSmfFile(path).error(),
              path + ": format 2 (independent sequences) is not supported");
    std::remove(path.c_str());
}

}  // namespace

}  // namespace keytrig::test
