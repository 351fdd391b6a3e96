/*
 * Turns the bytes of a Standard MIDI File into one list of messages ordered by exact time. ReadSmf
 * checks the header, derives a Timebase from the division and walks the chunks, giving each track
 * to a fresh TrackParser that appends events placed by tick alone. ApplyTimes needs the tempo
 * changes collected from the first track, so it runs after the last track is parsed and before the
 * sort that merges the tracks. Stored times are whole numbers of a unit chosen per file and carry
 * no rounding; ToTimedMessages floors them to milliseconds. The first error ends the reading and
 * travels back as text.
 */
#include "keytrig/io/SmfReader.h"

#include <algorithm>
#include <optional>

#include "keytrig/io/FileBytes.h"
#include "keytrig/model/NumberText.h"

namespace keytrig::io {

using namespace model;
using namespace engine;

namespace {

constexpr int32_t kDefaultTempo = 500'000;  // µs per quarter note until the first tempo event
// Four bytes of 7 bits give at most 28 bits, so a value fits uint32_t with room to spare.
constexpr uint32_t kMaxVlqBytes = 4;
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaTempo = 0x51;

struct TempoChange {
    int64_t tick;
    int64_t tempo;  // µs per quarter note
};

// Needs at least four bytes. One unprintable byte switches the whole name to hex, so a damaged
// file cannot put control characters into a message.
std::string ChunkName(std::span<const uint8_t> id) {
    std::string name;
    for (uint8_t c : id) {
        if (c < 0x20 || c > 0x7E) {
            return "of type " + Hex(id[0]) + Hex(id[1]) + Hex(id[2]) + Hex(id[3]);
        }
        name += static_cast<char>(c);
    }
    return "'" + name + "'";
}

// Meant for at most four bytes, since more would shift the first ones out. The tempo bytes 07 A1
// 20 give 500000.
uint32_t BigEndian(std::span<const uint8_t> bytes) {
    uint32_t value = 0;
    for (uint8_t b : bytes) {
        value = value << 8 | b;
    }
    return value;
}

// Reads one track chunk's events. Offsets in messages are those of the whole file.
class TrackParser {
  public:
    TrackParser(std::span<const uint8_t> data, std::size_t fileOffset, int32_t track)
        : data_(data), fileOffset_(fileOffset), track_(track) {}

    // Appends the track's channel messages (time not yet set), and its tempo changes
    // when `tempos` is given.
    Outcome Parse(std::vector<SmfEvent>& events, std::vector<TempoChange>* tempos) {
        int64_t tick = 0;
        // Zero stands for no status seen so far. Only channel messages set it; meta and sysex
        // events leave it as it was.
        uint8_t runningStatus = 0;
        while (pos_ < data_.size()) {
            std::optional<uint32_t> delta = ReadVlq();
            if (!delta) {
                return error_;
            }
            tick += *delta;
            // From here on an error points at the event itself, no longer at its delta time.
            eventStart_ = pos_;
            if (pos_ == data_.size()) {
                return Fail("the chunk ends before the event after a delta time");
            }
            uint8_t status = data_[pos_];
            // Under running status this byte is already the first data byte, so pos_ stays on it;
            // only a real status byte is stepped over.
            if (status < 0x80) {
                if (runningStatus == 0) {
                    return Fail("data byte " + Hex(status) +
                                " without a status byte (running status with no status)");
                }
                status = runningStatus;
            } else {
                ++pos_;
            }

            if (status < 0xF0) {
                // Statuses C0 to DF (program change and channel pressure) carry one data byte,
                // other channel messages two. For example 93 & E0 is 80, so a note-on reads two.
                const std::size_t dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;
                uint8_t bytes[2] = {0, 0};
                for (std::size_t i = 0; i < dataBytes; ++i) {
                    if (pos_ == data_.size()) {
                        return Fail("the chunk ends inside a message of status " + Hex(status));
                    }
                    bytes[i] = data_[pos_];
                    if (bytes[i] >= 0x80) {
                        return Fail("byte " + Hex(bytes[i]) + " where status " + Hex(status) +
                                    " needs a data byte (00 to 7f)");
                    }
                    ++pos_;
                }
                runningStatus = status;
                events.push_back(
                    SmfEvent{tick, 0, track_, midi::MakeMessage(status, bytes[0], bytes[1])});
            } else if (status == 0xFF) {
                if (pos_ == data_.size()) {
                    return Fail("the chunk ends inside a meta event");
                }
                const uint8_t type = data_[pos_++];
                std::optional<std::span<const uint8_t>> body = ReadSizedBody("meta event");
                if (!body) {
                    return error_;
                }
                if (type == kMetaEndOfTrack) {
                    return {};  // whatever follows in the chunk is not part of the track
                }
                // Without a tempo list the event is passed over like any other meta event, and its
                // length and value are not checked.
                if (type == kMetaTempo && tempos != nullptr) {
                    if (body->size() != 3) {
                        return Fail("tempo event with " + std::to_string(body->size()) +
                                    " data bytes instead of 3");
                    }
                    const uint32_t tempo = BigEndian(*body);
                    if (tempo == 0) {
                        return Fail("tempo of 0 microseconds per quarter note");
                    }
                    tempos->push_back({tick, tempo});
                }
            } else if (status == 0xF0 || status == 0xF7) {
                std::optional<std::span<const uint8_t>> body = ReadSizedBody("sysex event");
                if (!body) {
                    return error_;
                }
                if (status == 0xF7) {
                    if (Outcome escaped = TakeClockEscape(*body, tick, events); !escaped) {
                        return escaped;
                    }
                }
            } else {
                return Fail("status byte " + Hex(status) + " is not allowed in a file");
            }
        }
        // Running out of bytes exactly between two events is accepted, so a track need not hold an
        // end-of-track event.
        return {};
    }

  private:
    // An escape that holds one real-time message, or a song position pointer, is kept
    // as that message; other escapes are skipped.
    Outcome TakeClockEscape(std::span<const uint8_t> body, int64_t tick,
                            std::vector<SmfEvent>& events) {
        // Real-time messages are the single bytes F8 and above. They get zero data bytes so that
        // they fit the same message form as the rest.
        if (body.size() == 1 && body[0] >= 0xF8) {
            events.push_back(SmfEvent{tick, 0, track_, midi::MakeMessage(body[0], 0, 0)});
        } else if (body.size() == 3 && body[0] == 0xF2) {
            if (body[1] > 0x7F || body[2] > 0x7F) {
                return Fail("song position pointer with a data byte above 7f (" + Hex(body[1]) +
                            " " + Hex(body[2]) + ")");
            }
            events.push_back(SmfEvent{tick, 0, track_, midi::MakeMessage(0xF2, body[1], body[2])});
        }
        return {};
    }

    // Keeps the first failure for Parse to return; the readers below then return nothing.
    void Record(const std::string& what) {
        // Tracks count from 1 in messages. With track_ 0, chunk data at file offset 22 and an
        // event 5 bytes in, the text begins "track 1, byte 27".
        error_ = Outcome::Failure("track " + std::to_string(track_ + 1) + ", byte " +
                                  std::to_string(fileOffset_ + eventStart_) + ": " + what);
    }
    Outcome Fail(const std::string& what) {
        Record(what);
        return error_;
    }

    // Gathers 7 bits per byte, highest first, until a byte has its top bit clear: 81 48 gives 1 *
    // 128 + 72 = 200. On failure error_ is already set, so the caller only has to return it.
    std::optional<uint32_t> ReadVlq() {
        eventStart_ = pos_;
        uint32_t value = 0;
        for (uint32_t n = 0; n < kMaxVlqBytes; ++n) {
            if (pos_ == data_.size()) {
                Record("the chunk ends inside a variable-length number");
                return std::nullopt;
            }
            const uint8_t b = data_[pos_++];
            value = value << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) {
                return value;
            }
        }
        Record("variable-length number longer than 4 bytes");
        return std::nullopt;
    }

    // A length as a variable-length number, then that many bytes, all inside the chunk.
    std::optional<std::span<const uint8_t>> ReadSizedBody(const char* what) {
        // ReadVlq moves eventStart_ to the length it reads. Restoring it makes an overlong body be
        // reported at the start of its event, while a malformed length keeps its own position.
        const std::size_t start = eventStart_;
        std::optional<uint32_t> length = ReadVlq();
        eventStart_ = start;
        if (!length) {
            return std::nullopt;
        }
        // Comparing with what is left, instead of adding the length to pos_, cannot overflow,
        // because pos_ never passes the end of the data.
        const std::size_t left = data_.size() - pos_;
        if (*length > left) {
            Record(std::string(what) + " of " + std::to_string(*length) +
                   " bytes runs past the end of its chunk (" + std::to_string(left) +
                   " bytes left)");
            return std::nullopt;
        }
        std::span<const uint8_t> body = data_.subspan(pos_, *length);
        pos_ += *length;
        return body;
    }

    // A view, not a copy: the file's bytes have to outlive the parser.
    std::span<const uint8_t> data_;
    std::size_t fileOffset_;
    int32_t track_;
    std::size_t pos_ = 0;
    // Offset within the chunk that the next error message will name.
    std::size_t eventStart_ = 0;
    Outcome error_;
};

// Exact times: a tick lasts `unitsPerTick` (or, for metrical files, the tempo in force)
// units, and `unitsPerMs` units make a millisecond.
struct Timebase {
    bool metrical;
    int64_t unitsPerMs;
    int64_t unitsPerTick;  // SMPTE only
};

std::optional<Timebase> TimebaseOf(uint16_t division, std::string& error) {
    if ((division & 0x8000) == 0) {
        if (division == 0) {
            error = "division 0 ticks per quarter note";
            return std::nullopt;
        }
        // A tick lasts tempo / division µs: units of 1/division µs make tempo units a tick.
        return Timebase{true, int64_t{division} * 1000, 0};
    }
    // The high byte is the negated frame rate in two's complement, so E7 is -25 and yields 25. The
    // low byte counts ticks per frame.
    const int framesPerSecond = -static_cast<int8_t>(division >> 8);
    const int ticksPerFrame = division & 0xFF;
    if (ticksPerFrame == 0) {
        error = "SMPTE division with 0 ticks per frame";
        return std::nullopt;
    }
    switch (framesPerSecond) {
        case 24:
        case 25:
        case 30:
            // At 25 frames of 40 ticks a millisecond is 1000 units and a tick is 1000 units, so a
            // tick lasts exactly 1 ms.
            return Timebase{false, int64_t{framesPerSecond} * ticksPerFrame, 1000};
        // A tick lasts 1001 / (30 * ticksPerFrame) ms, which stays exact by keeping 1001 as the
        // units per tick.
        case 29:  // 30 drop-frame: 30000 / 1001 frames per second
            return Timebase{false, int64_t{30} * ticksPerFrame, 1001};
        default:
            error = "SMPTE division with " + std::to_string(framesPerSecond) +
                    " frames per second (24, 25, 29 or 30 expected)";
            return std::nullopt;
    }
}

// Computes base + a * b and returns false if either step leaves the 64-bit range; `out` is then
// not to be used.
bool CheckedMulAdd(int64_t base, int64_t a, int64_t b, int64_t& out) {
    int64_t product;
    return !__builtin_mul_overflow(a, b, &product) && !__builtin_add_overflow(base, product, &out);
}

// Sets every event's exact time from its tick. Events of one track are in tick order.
Outcome ApplyTimes(std::vector<SmfEvent>& events, const std::vector<TempoChange>& tempos,
                   const Timebase& timebase) {
    // Tempo segments with the exact time at which each begins.
    struct Segment {
        int64_t tick;
        int64_t tempo;
        int64_t time;
    };
    // Starting with the default tempo at tick 0 means the list is never empty and every tick falls
    // into some segment. SMPTE files keep just this one, as their ticks do not depend on tempo.
    std::vector<Segment> segments{{0, kDefaultTempo, 0}};
    if (timebase.metrical) {
        for (const TempoChange& change : tempos) {
            Segment& last = segments.back();
            // The last of several changes on one tick wins, and a change at tick 0 replaces the
            // default.
            if (change.tick == last.tick) {
                last.tempo = change.tempo;
                continue;
            }
            int64_t time;
            // The old tempo holds up to the new tick. With division 480 and a change at tick 480,
            // the segment starts at 480 * 500000 = 240000000 units, which at 480000 units per ms
            // is 500 ms.
            if (!CheckedMulAdd(last.time, change.tick - last.tick, last.tempo, time)) {
                break;  // no event that late has a time in range either: each is refused below
            }
            segments.push_back({change.tick, change.tempo, time});
        }
    }
    std::size_t segment = 0;
    int32_t track = -1;
    for (SmfEvent& event : events) {
        // Events still lie track after track here, and ticks start over with each track, so the
        // search does too. Within a track it only moves forward.
        if (event.track != track) {
            track = event.track;
            segment = 0;
        }
        while (segment + 1 < segments.size() && segments[segment + 1].tick <= event.tick) {
            ++segment;
        }
        const Segment& s = segments[segment];
        const int64_t perTick = timebase.metrical ? s.tempo : timebase.unitsPerTick;
        // The overflow test comes first, so the division only sees a valid time.
        if (!CheckedMulAdd(s.time, event.tick - s.tick, perTick, event.time) ||
            event.time / timebase.unitsPerMs > kMaxEventMs) {
            return Outcome::Failure("track " + std::to_string(event.track + 1) +
                                    ": an event at tick " + std::to_string(event.tick) +
                                    " lies beyond " + std::to_string(kMaxEventMs) + " ms");
        }
    }
    return {};
}

}  // namespace

Result<SmfSequence> ReadSmf(std::span<const uint8_t> bytes) {
    using R = Result<SmfSequence>;
    constexpr std::size_t kChunkHeader = 8;
    constexpr std::size_t kHeaderData = 6;
    if (bytes.size() < 4 || !std::equal(bytes.begin(), bytes.begin() + 4, "MThd")) {
        return R::Failure("not a Standard MIDI File (it does not begin with MThd)");
    }
    if (bytes.size() < kChunkHeader + kHeaderData) {
        return R::Failure("the file ends inside its header chunk");
    }
    const uint32_t headerLength = BigEndian(bytes.subspan(4, 4));
    if (headerLength < kHeaderData) {
        return R::Failure("header chunk length " + std::to_string(headerLength) + " is below 6");
    }
    // The size was found to be at least 14 above, so this subtraction cannot wrap.
    if (headerLength > bytes.size() - kChunkHeader) {
        return R::Failure("header chunk length " + std::to_string(headerLength) +
                          " runs past the end of the file");
    }
    SmfSequence sequence;
    const uint32_t format = BigEndian(bytes.subspan(8, 2));
    const uint32_t trackCount = BigEndian(bytes.subspan(10, 2));
    sequence.division = static_cast<uint16_t>(BigEndian(bytes.subspan(12, 2)));
    if (format == 2) {
        return R::Failure("format 2 (independent sequences) is not supported");
    }
    if (format > 2) {
        return R::Failure("unknown format " + std::to_string(format));
    }
    if (format == 0 && trackCount != 1) {
        return R::Failure("format 0 needs exactly one track, the header says " +
                          std::to_string(trackCount));
    }
    std::string error;
    std::optional<Timebase> timebase = TimebaseOf(sequence.division, error);
    if (!timebase) {
        return R::Failure(error);
    }
    sequence.format = static_cast<int32_t>(format);
    sequence.trackCount = static_cast<int32_t>(trackCount);
    sequence.unitsPerMs = timebase->unitsPerMs;

    std::vector<TempoChange> tempos;
    // A header longer than 6 bytes is allowed; its extra bytes are skipped.
    std::size_t pos = kChunkHeader + headerLength;
    // Only track chunks advance the count, so the loop ends at the promised number of tracks and
    // ignores whatever follows. Each chunk length is checked before pos moves past it, which keeps
    // pos within the file.
    for (uint32_t track = 0; track < trackCount;) {
        const std::size_t left = bytes.size() - pos;
        if (left < kChunkHeader) {
            return R::Failure("the file ends after " + std::to_string(track) + " of " +
                              std::to_string(trackCount) + " tracks");
        }
        const std::span<const uint8_t> id = bytes.subspan(pos, 4);
        const uint32_t length = BigEndian(bytes.subspan(pos + 4, 4));
        const bool isTrack = std::equal(id.begin(), id.end(), "MTrk");
        if (length > left - kChunkHeader) {
            return R::Failure(
                (isTrack ? "track " + std::to_string(track + 1) : "chunk " + ChunkName(id)) +
                ", byte " + std::to_string(pos) + ": chunk length " + std::to_string(length) +
                " runs past the end of the file (" + std::to_string(left - kChunkHeader) +
                " bytes left)");
        }
        const std::size_t dataOffset = pos + kChunkHeader;
        pos = dataOffset + length;
        if (!isTrack) {
            continue;  // chunks of unknown types are skipped, as the format asks
        }
        TrackParser parser(bytes.subspan(dataOffset, length), dataOffset,
                           static_cast<int32_t>(track));
        // Tempo changes are taken from the first track alone and govern the events of all tracks.
        if (Outcome status = parser.Parse(sequence.events, track == 0 ? &tempos : nullptr);
            !status) {
            return R::Failure(status.error());
        }
        ++track;
    }
    if (Outcome status = ApplyTimes(sequence.events, tempos, *timebase); !status) {
        return R::Failure(status.error());
    }
    // Stability matters for equal times: events of one track keep their file order, and a lower
    // track goes before a higher one.
    std::stable_sort(sequence.events.begin(), sequence.events.end(),
                     [](const SmfEvent& a, const SmfEvent& b) { return a.time < b.time; });
    return sequence;
}

// Parse errors gain the path as a prefix; an error from reading the file is passed on as it came.
Result<SmfSequence> ReadSmfFile(const std::string& path) {
    Result<std::vector<uint8_t>> bytes = ReadFileBytes(path);
    if (!bytes) {
        return Result<SmfSequence>::Failure(bytes.error());
    }
    Result<SmfSequence> sequence = ReadSmf(*bytes);
    if (!sequence) {
        return Result<SmfSequence>::Failure(path + ": " + sequence.error());
    }
    return sequence;
}

// Expects the events sorted by time, as ReadSmf leaves them, and keeps their order, including that
// of messages which fall on the same millisecond.
std::vector<TimedMessage> ToTimedMessages(const SmfSequence& sequence) {
    std::vector<TimedMessage> messages;
    messages.reserve(sequence.events.size());
    for (const SmfEvent& event : sequence.events) {
        messages.push_back({sequence.FlooredMs(event), event.message});
    }
    return messages;
}

}  // namespace keytrig::io
