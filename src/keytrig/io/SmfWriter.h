#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "keytrig/engine/offline/TimedMessage.h"
#include "keytrig/model/Result.h"

namespace keytrig::io {

// Writes a type 0 Standard MIDI File: 1,000 ticks per quarter note and a tempo of 60 BPM
// at tick 0, so one file tick is one millisecond. Every message carries its own status
// byte (no running status): the file is a little larger, and every event reads alone.
// Gaps longer than one delta time can hold (about 74.6 hours) become chains of deltas
// joined by empty text meta events. The stream must be seekable, since Finish fills in the
// track length.
class SmfWriter final : public engine::TimedMessageSink {
  public:
    static constexpr uint16_t kTicksPerQuarter = 1000;
    static constexpr uint32_t kTempo = 1'000'000;  // µs per quarter note: 60 BPM

    explicit SmfWriter(std::ostream& out);
    ~SmfWriter() override;

    // A channel message at tick `ms`, not before the previous one. Returns false, and
    // keeps the reason for Finish, on a message it cannot write or a failed stream.
    bool Add(int64_t ms, midi::MessageWord message) override;

    // Ends the track at `endMs`, or right after the last message when that is later, and
    // fills in the track length.
    model::Outcome Finish(int64_t endMs = 0);

  private:
    void Put(uint8_t byte) { buffer_[used_++] = byte; }
    void PutVlq(uint32_t value);
    void PutDelta(int64_t delta);  // makes its own room
    void PutBigEndian(uint32_t value, int bytes);
    void MakeRoom();
    bool Fail(std::string message);

    std::ostream& out_;
    std::unique_ptr<uint8_t[]> buffer_;
    std::size_t used_ = 0;
    std::ostream::pos_type trackLengthAt_;
    uint64_t flushedTrackBytes_ = 0;  // track bytes already handed to the stream
    std::size_t trackStartInBuffer_ = 0;
    int64_t lastMs_ = 0;
    bool finished_ = false;
    model::Outcome status_;
};

}  // namespace keytrig::io
