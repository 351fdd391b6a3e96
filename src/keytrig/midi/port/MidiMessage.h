#pragma once

#include <cstdint>

namespace keytrig::midi {

// A short MIDI message in one word: the status byte in bits 0..7, the first data byte in
// bits 8..15 and the second in bits 16..23.
using MessageWord = int32_t;

constexpr MessageWord MakeMessage(int status, int data1, int data2) {
    return static_cast<MessageWord>((status & 0xFF) | ((data1 & 0xFF) << 8) |
                                    ((data2 & 0xFF) << 16));
}
constexpr int MessageStatus(MessageWord message) {
    return message & 0xFF;
}
constexpr int MessageData1(MessageWord message) {
    return (message >> 8) & 0xFF;
}
constexpr int MessageData2(MessageWord message) {
    return (message >> 16) & 0xFF;
}

// The bytes a message with this status byte carries on the wire: 1 for the system
// real-time and tune-request bytes, 2 for program change, channel pressure, MTC quarter
// frames and song select, 3 otherwise.
constexpr int MessageLength(int status) {
    if (status >= 0xF8 || status == 0xF6) {
        return 1;
    }
    switch (status & 0xF0) {
        case 0xC0:
        case 0xD0:
            return 2;
        default:
            break;
    }
    if (status == 0xF1 || status == 0xF3) {
        return 2;
    }
    return 3;
}

// A message that arrived, with the time it arrived: CLOCK_MONOTONIC nanoseconds.
struct InputEvent {
    MessageWord message = 0;
    int64_t timeNs = 0;
};

}  // namespace keytrig::midi
