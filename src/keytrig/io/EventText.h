#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "keytrig/engine/offline/TimedMessage.h"
#include "keytrig/model/Result.h"

namespace keytrig::io {

// The event text format: one message a line, "<ms> <status> <data1> <data2>", the time in
// whole milliseconds (decimal) and the three bytes in hexadecimal, for example
// "0 90 3c 64". Fields are separated by spaces or tabs; "#" starts a comment that runs to
// the end of the line; blank lines are skipped. A system real-time message (f8..ff) is its
// time and status byte alone ("1000 f8"); the three-byte form is read too, its data bytes
// dropped.

// Reading: bytes with or without leading zeros, in either case; a status byte 80..ff and
// data bytes 00..7f; times 0..kMaxEventMs that never go backwards (equal times keep
// their order in the file). A bad line is refused as "line N: reason".
model::Result<std::vector<engine::TimedMessage>> ParseEventText(std::string_view text);

// As ParseEventText, with the path in front of every message.
model::Result<std::vector<engine::TimedMessage>> ReadEventTextFile(const std::string& path);

// One line as written: the time, then each byte as two lower-case hexadecimal digits (the
// status byte alone for a real-time message).
std::string FormatEventLine(int64_t ms, midi::MessageWord message);

// Writes the lines to a stream through its own buffer.
class EventTextWriter final : public engine::TimedMessageSink {
  public:
    explicit EventTextWriter(std::ostream& out);
    ~EventTextWriter() override;

    // Returns false, and keeps the reason for Finish, once the stream has failed.
    bool Add(int64_t ms, midi::MessageWord message) override;
    model::Outcome Finish();

  private:
    bool Flush();

    std::ostream& out_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

}  // namespace keytrig::io
