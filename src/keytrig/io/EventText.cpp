/*
 * Converts between event text and timed MIDI messages, in both directions. Reading takes one line
 * at a time: it is cut at its comment, split into fields, checked and appended, and the first bad
 * line ends the parse with its number. Writing goes through one line formatter, shared by the
 * single-line function and the buffering writer, whose lines reach the stream when its buffer runs
 * low or at Finish. The writer's destructor does not flush, so Finish has to be the last call.
 */
#include "keytrig/io/EventText.h"

#include <array>
#include <optional>

#include "keytrig/io/FileBytes.h"

namespace keytrig::io {

using namespace model;
using namespace engine;

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 16;
// The parts add up to 20 + 6 + 3 + 1 = 30 characters, so 32 leaves two to spare.
constexpr std::size_t kLongestLine = 32;  // 20 time digits, three bytes, spaces, newline
constexpr char kHexDigits[] = "0123456789abcdef";

// Counting '\r' as blank lets files with CRLF line ends parse: the '\r' left before the '\n' ends
// the last field like a space.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The text may hold anything; a field is quoted back only when it is short and printable.
std::string Quoted(std::string_view field) {
    // The unsigned cast matters where char is signed: a byte above 0x7F would otherwise be
    // negative.
    for (char c : field) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            return "with a character that is not printable";
        }
    }
    if (field.size() > 24) {
        return "'" + std::string(field.substr(0, 24)) + "...'";
    }
    return "'" + std::string(field) + "'";
}

std::optional<int64_t> ParseTime(std::string_view field) {
    int64_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Testing after each digit stops a very long field as soon as it passes the limit, before
        // the next multiplication.
        if (value > kMaxEventMs) {
            return std::nullopt;
        }
    }
    return value;
}

// Leading zeros are harmless because the value is limited, not the length: "0090" gives 0x90,
// while "190" reaches 0x19 and then 0x190, which is refused. An empty field would give 0, but
// SplitFields never stores one.
std::optional<uint32_t> ParseByte(std::string_view field) {
    uint32_t value = 0;
    for (char c : field) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<uint32_t>(digit);
        if (value > 0xFF) {
            return std::nullopt;
        }
    }
    return value;
}

// Fills `fields` and returns how many the line has (counting beyond the array's size).
std::size_t SplitFields(std::string_view line, std::array<std::string_view, 4>& fields) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) {
            ++i;
        }
        if (i > start) {
            // A fifth field is counted but not stored, so the caller can still report how many it
            // found.
            if (count < fields.size()) {
                fields[count] = line.substr(start, i - start);
            }
            ++count;
        }
    }
    return count;
}

char* PutHexByte(char* out, uint32_t byte) {
    *out++ = kHexDigits[(byte >> 4) & 0xF];
    *out++ = kHexDigits[byte & 0xF];
    return out;
}

// Writes the line at `out` and returns its end; `out` has room for kLongestLine chars.
char* PutLine(char* out, int64_t ms, midi::MessageWord message) {
    char digits[20];
    int n = 0;
    // A negative time is written as 0, since the format has no sign.
    uint64_t value = ms < 0 ? 0 : static_cast<uint64_t>(ms);
    // The digits come out lowest first and are copied back in reverse: 250 is stored as "052" and
    // written as "250". Testing at the end of the loop gives time 0 its single digit.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) {
        *out++ = digits[--n];
    }
    *out++ = ' ';
    out = PutHexByte(out, midi::MessageStatus(message));
    if (midi::MessageStatus(message) >= 0xF8) {
        *out++ = '\n';  // a real-time message is its status byte alone
        return out;
    }
    *out++ = ' ';
    out = PutHexByte(out, midi::MessageData1(message));
    *out++ = ' ';
    out = PutHexByte(out, midi::MessageData2(message));
    *out++ = '\n';
    return out;
}

}  // namespace

Result<std::vector<TimedMessage>> ParseEventText(std::string_view text) {
    using R = Result<std::vector<TimedMessage>>;
    std::vector<TimedMessage> events;
    int64_t previousMs = 0;
    std::size_t lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        ++lineNumber;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        // For a last line without '\n' this lands one past the end of the text, which ends the
        // loop.
        pos = end + 1;
        if (const std::size_t comment = line.find('#'); comment != std::string_view::npos) {
            line = line.substr(0, comment);
        }
        std::array<std::string_view, 4> fields;
        const std::size_t count = SplitFields(line, fields);
        if (count == 0) {
            continue;
        }
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        // The status is parsed before the fields are counted because it decides how many there
        // must be. With fewer than two fields there is no status to look at.
        const std::optional<uint32_t> firstStatus =
            count >= 2 ? ParseByte(fields[1]) : std::optional<uint32_t>{};
        const bool realTime = firstStatus && *firstStatus >= 0xF8;
        // Filling in zeros lets the two-field form pass through the same three-byte loop as the
        // full form.
        if (realTime && count == 2) {
            fields[2] = "0";
            fields[3] = "0";
        } else if (realTime && count != fields.size()) {
            return R::Failure(where + "expected <ms> <status> for a real-time message, found " +
                              std::to_string(count) + " fields");
        } else if (count != fields.size()) {
            return R::Failure(where + "expected <ms> <status> <data1> <data2>, found " +
                              std::to_string(count) + (count == 1 ? " field" : " fields"));
        }
        const std::optional<int64_t> ms = ParseTime(fields[0]);
        if (!ms) {
            return R::Failure(where + "time " + Quoted(fields[0]) +
                              " is not a whole number of milliseconds from 0 to " +
                              std::to_string(kMaxEventMs));
        }
        // previousMs starts at 0 and moves on only after a line is accepted, so the events stay
        // sorted; equal times pass.
        if (*ms < previousMs) {
            return R::Failure(where + "time " + std::to_string(*ms) +
                              " ms is before the previous event's " + std::to_string(previousMs) +
                              " ms");
        }
        static constexpr const char* kByteNames[] = {"status", "data1", "data2"};
        uint32_t bytes[3];
        for (int b = 0; b < 3; ++b) {
            const std::optional<uint32_t> byte = ParseByte(fields[b + 1]);
            if (!byte) {
                return R::Failure(where + kByteNames[b] + " " + Quoted(fields[b + 1]) +
                                  " is not a hexadecimal byte (00 to ff)");
            }
            bytes[b] = *byte;
        }
        // ParseByte has already capped the value at 0xFF, so the lower bound is the one left to
        // test.
        if (bytes[0] < 0x80) {
            return R::Failure(where + "status " + Quoted(fields[1]) +
                              " is below 80, so it is not a status byte");
        }
        for (int b = 1; b < 3; ++b) {
            if (bytes[b] > 0x7F) {
                return R::Failure(where + kByteNames[b] + " " + Quoted(fields[b + 1]) +
                                  " is above 7f, so it is not a data byte");
            }
        }
        // A real-time message has no data bytes: those of its three-byte form are dropped,
        // as the writer writes the status byte alone.
        const bool dataBytes = bytes[0] < 0xF8;
        events.push_back({*ms, midi::MakeMessage(bytes[0], dataBytes ? bytes[1] : 0,
                                                 dataBytes ? bytes[2] : 0)});
        previousMs = *ms;
    }
    return events;
}

Result<std::vector<TimedMessage>> ReadEventTextFile(const std::string& path) {
    using R = Result<std::vector<TimedMessage>>;
    Result<std::vector<uint8_t>> bytes = ReadFileBytes(path);
    if (!bytes) {
        return R::Failure(bytes.error());
    }
    // The view borrows the file's bytes, which stay alive in this function until the parse is
    // done.
    R events = ParseEventText(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!events) {
        return R::Failure(path + ": " + events.error());
    }
    return events;
}

// The returned text includes the closing newline.
std::string FormatEventLine(int64_t ms, midi::MessageWord message) {
    char line[kLongestLine];
    return std::string(line, PutLine(line, ms, message));
}

// The stream is held by reference and must outlive the writer.
EventTextWriter::EventTextWriter(std::ostream& out)
    : out_(out), buffer_(std::make_unique<char[]>(kBufferBytes)) {}

EventTextWriter::~EventTextWriter() = default;

// The buffer counts as empty afterwards even if the write failed; failed_ then stays set, so no
// later Add puts more into it.
bool EventTextWriter::Flush() {
    out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
    used_ = 0;
    failed_ = failed_ || !out_;
    return !failed_;
}

bool EventTextWriter::Add(int64_t ms, midi::MessageWord message) {
    if (failed_) {
        return false;
    }
    // PutLine checks no bounds, so room for the longest line is made first: a flush happens once
    // more than 65,504 of the 65,536 bytes are used.
    if (kBufferBytes - used_ < kLongestLine && !Flush()) {
        return false;
    }
    used_ = static_cast<std::size_t>(PutLine(buffer_.get() + used_, ms, message) - buffer_.get());
    return true;
}

Outcome EventTextWriter::Finish() {
    // After an earlier failure the stream is not touched again. Otherwise our buffer goes out
    // first and then the stream's own, so an error that shows up in either step is reported.
    if (!failed_) {
        Flush();
        out_.flush();
        failed_ = !out_;
    }
    return failed_ ? Outcome::Failure("writing the event text failed") : Outcome();
}

}  // namespace keytrig::io
