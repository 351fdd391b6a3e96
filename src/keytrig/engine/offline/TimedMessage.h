#pragma once

#include <cstdint>

#include "keytrig/midi/port/MidiMessage.h"

namespace keytrig::engine {

// One channel message at a whole millisecond: an input event of a performance, or a
// message the engine wrote in tick `ms`.
struct TimedMessage {
    int64_t ms;
    midi::MessageWord message;
    friend bool operator==(const TimedMessage&, const TimedMessage&) = default;
};

// Later times are refused by the readers, so that a run length derived from them stays
// far from overflow.
inline constexpr int64_t kMaxEventMs = 1'000'000'000'000;  // about 31 years

// Receives messages in time order. Returning false stops the producer.
class TimedMessageSink {
  public:
    virtual ~TimedMessageSink() = default;
    virtual bool Add(int64_t ms, midi::MessageWord message) = 0;
};

}  // namespace keytrig::engine
