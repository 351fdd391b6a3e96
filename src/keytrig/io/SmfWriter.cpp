/*
 * Streams timed MIDI messages into a single-track file through a 64 KiB buffer. The constructor
 * buffers both chunk headers and the tempo, Add appends one event per message, and Finish closes
 * the track and goes back to write its length. Put does no bounds check: PutDelta makes room
 * first, and it comes before every event after the constructor's. The first failure is kept in
 * status_ and stops all later writing, so a caller may ignore what Add returns and look only at
 * Finish.
 */
#include "keytrig/io/SmfWriter.h"

#include <string>

#include "keytrig/model/NumberText.h"

namespace keytrig::io {

using namespace model;
using namespace engine;

namespace {
constexpr std::size_t kBufferBytes = std::size_t{1} << 16;
// Must cover all that is put between two MakeRoom calls; the longest is a song position, 4 delta
// bytes plus F7, a length and 3 message bytes, 9 in all.
constexpr std::size_t kLargestEvent = 16;   // a 4-byte delta, a status and data, or a meta event
constexpr int64_t kMaxDelta = 0x0FFF'FFFF;  // what a 4-byte variable-length number holds
constexpr uint64_t kMaxChunkBytes = 0xFFFF'FFFF;
}  // namespace

SmfWriter::SmfWriter(std::ostream& out)
    : out_(out), buffer_(std::make_unique<uint8_t[]>(kBufferBytes)) {
    // The stream need not start at 0: the file begins wherever it stands now, and the length field
    // is found relative to that.
    trackLengthAt_ = out_.tellp();
    for (char c : std::string_view("MThd")) {
        Put(static_cast<uint8_t>(c));
    }
    PutBigEndian(6, 4);
    PutBigEndian(0, 2);  // format 0
    PutBigEndian(1, 2);  // one track
    PutBigEndian(kTicksPerQuarter, 2);
    for (char c : std::string_view("MTrk")) {
        Put(static_cast<uint8_t>(c));
    }
    // tellp gives -1 on a stream without positions. Failing here makes Add refuse the first
    // message instead of Finish failing after a long run.
    if (trackLengthAt_ == std::ostream::pos_type(-1)) {
        Fail("the output cannot be written to a position (it is not a seekable file)");
    } else {
        // 18 bytes are buffered by now (the 14-byte header chunk and "MTrk"), so the length field
        // lies 18 past the start.
        trackLengthAt_ += static_cast<std::streamoff>(used_);
    }
    PutBigEndian(0, 4);  // track length, filled in by Finish
    // A chunk's length counts neither its name nor the length field, so counting starts after
    // these 22 bytes.
    trackStartInBuffer_ = used_;
    Put(0);
    Put(0xFF);
    Put(0x51);
    Put(3);
    PutBigEndian(kTempo, 3);
}

SmfWriter::~SmfWriter() = default;

// Seven bits a byte, highest group first, the top bit set on all but the last: 200 splits into 48
// and 01 (hex) and is written 81 48. The four groups hold no value above kMaxDelta.
void SmfWriter::PutVlq(uint32_t value) {
    uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (n > 1) {
        Put(groups[--n] | 0x80);
    }
    Put(groups[0]);
}

// The delta must not be negative. A gap of 268,435,456 ms, one over the limit, becomes a full
// delta with an empty text event, then a delta of 1. At least 12 bytes stay free for the event the
// caller puts next.
void SmfWriter::PutDelta(int64_t delta) {
    // A delta time holds at most kMaxDelta: a longer gap is a chain of them joined by empty
    // text events, which readers pass over.
    for (; delta > kMaxDelta; delta -= kMaxDelta) {
        MakeRoom();
        PutVlq(static_cast<uint32_t>(kMaxDelta));
        Put(0xFF);
        Put(0x01);
        Put(0);
    }
    MakeRoom();
    PutVlq(static_cast<uint32_t>(delta));
}

void SmfWriter::PutBigEndian(uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        Put(static_cast<uint8_t>(value >> shift));
    }
}

// The first flush leaves the 22 header bytes out of the track's count; from then on the whole
// buffer is track data, so the start drops to 0.
void SmfWriter::MakeRoom() {
    if (kBufferBytes - used_ >= kLargestEvent) {
        return;
    }
    out_.write(reinterpret_cast<const char*>(buffer_.get()), static_cast<std::streamsize>(used_));
    flushedTrackBytes_ += used_ - trackStartInBuffer_;
    trackStartInBuffer_ = 0;
    used_ = 0;
    if (!out_) {
        Fail("writing the MIDI file failed");
    }
}

// Keeps only the first reason, as later ones tend to follow from it, and returns false so that Add
// can return the call itself.
bool SmfWriter::Fail(std::string message) {
    if (status_) {
        status_ = Outcome::Failure(std::move(message));
    }
    return false;
}

// All checks come before the first Put, so a refused message leaves no partial event behind. Equal
// times are fine and give a delta of 0; a negative first time is refused, as lastMs_ starts at 0.
bool SmfWriter::Add(int64_t ms, midi::MessageWord message) {
    if (!status_ || finished_) {
        return false;
    }
    const uint32_t status = midi::MessageStatus(message);
    const uint32_t data1 = midi::MessageData1(message);
    const uint32_t data2 = midi::MessageData2(message);
    if (ms < lastMs_) {
        return Fail("message at " + std::to_string(ms) + " ms after one at " +
                    std::to_string(lastMs_) + " ms");
    }
    if (status >= 0xF8 || status == 0xF2) {
        // A clock message: stored as an escape (F7, its length, the message itself).
        if (status == 0xF2 && (data1 > 0x7F || data2 > 0x7F)) {
            return Fail("song position " + Hex(data1) + " " + Hex(data2) +
                        " has a data byte above 7f");
        }
        PutDelta(ms - lastMs_);
        lastMs_ = ms;
        Put(0xF7);
        Put(status == 0xF2 ? 3 : 1);
        Put(static_cast<uint8_t>(status));
        if (status == 0xF2) {
            Put(static_cast<uint8_t>(data1));
            Put(static_cast<uint8_t>(data2));
        }
        return static_cast<bool>(status_);
    }
    // With F2 and F8 upwards handled above, this turns away stray data bytes and F0, F1 and F3 to
    // F7.
    if (status < 0x80 || status >= 0xF0) {
        return Fail("status " + Hex(status) + " is not a channel message");
    }
    // The mask matches C0 to DF, program change and channel pressure, whose second data byte is
    // neither checked nor written.
    const bool oneDataByte = (status & 0xE0) == 0xC0;
    if (data1 > 0x7F || (!oneDataByte && data2 > 0x7F)) {
        return Fail("message " + Hex(status) + " " + Hex(data1) + " " + Hex(data2) +
                    " has a data byte above 7f");
    }
    PutDelta(ms - lastMs_);
    lastMs_ = ms;
    Put(static_cast<uint8_t>(status));
    Put(static_cast<uint8_t>(data1));
    if (!oneDataByte) {
        Put(static_cast<uint8_t>(data2));
    }
    return static_cast<bool>(status_);
}

// A second call changes nothing and returns the first result. After an earlier failure the track
// is left unended, with its length still 0.
Outcome SmfWriter::Finish(int64_t endMs) {
    if (finished_) {
        return status_;
    }
    finished_ = true;
    if (!status_) {
        return status_;
    }
    PutDelta(endMs > lastMs_ ? endMs - lastMs_ : 0);
    Put(0xFF);
    Put(0x2F);
    Put(0);
    // Counted before used_ is cleared, and includes the end-of-track event.
    const uint64_t trackBytes = flushedTrackBytes_ + (used_ - trackStartInBuffer_);
    out_.write(reinterpret_cast<const char*>(buffer_.get()), static_cast<std::streamsize>(used_));
    used_ = 0;
    if (trackBytes > kMaxChunkBytes) {
        Fail("the track holds " + std::to_string(trackBytes) +
             " bytes, more than a MIDI file chunk can hold");
        return status_;
    }
    // The emptied buffer serves as scratch for the four length bytes; the stream is then put back
    // at the end of the track.
    const std::ostream::pos_type end = out_.tellp();
    out_.seekp(trackLengthAt_);
    PutBigEndian(static_cast<uint32_t>(trackBytes), 4);
    out_.write(reinterpret_cast<const char*>(buffer_.get()), 4);
    used_ = 0;
    out_.seekp(end);
    out_.flush();
    // A stream's error state stays set, so this one check also catches the writes and seeks above.
    if (!out_) {
        Fail("writing the MIDI file failed");
    }
    return status_;
}

}  // namespace keytrig::io
