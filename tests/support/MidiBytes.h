/*
 * Turns packed MIDI messages into plain integer triples that tests can compare and print, and
 * builds the lists they expect. Recorded events pass through MessagesOf, expected ones come from
 * the builders and are joined in order with operator+, so a vector comparison checks both bytes
 * and order.
 */
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "keytrig/midi/port/MidiMessage.h"

namespace keytrig::test {

// One three-byte channel message as tests compare it.
struct MidiBytes {
    int status;
    int data1;
    int data2;

    static MidiBytes FromMessage(midi::MessageWord message) {
        return {midi::MessageStatus(message), midi::MessageData1(message),
                midi::MessageData2(message)};
    }
    midi::MessageWord ToMessage() const { return midi::MakeMessage(status, data1, data2); }
    friend bool operator==(const MidiBytes&, const MidiBytes&) = default;
    friend std::ostream& operator<<(std::ostream& out, const MidiBytes& m) {
        // std::hex stays set on a stream, so the caller's flags are put back; note 60 prints as
        // 3c.
        const auto flags = out.flags();
        out << std::hex << m.status << ' ' << m.data1 << ' ' << m.data2;
        out.flags(flags);
        return out;
    }
};

using MidiList = std::vector<MidiBytes>;

// The bytes of recorded events, each with a `message` (recorded events, TimedMessage).
template <typename Events>
MidiList MessagesOf(const Events& events) {
    MidiList list;
    for (const auto& event : events) {
        list.push_back(MidiBytes::FromMessage(event.message));
    }
    return list;
}

inline MidiList operator+(MidiList a, const MidiList& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builders for expected output on output channel `channel` (1..16).
inline MidiList Nrpn(int lsb, int value, int channel = 1) {
    // Channel 1 gives 0xB0 and channel 16 gives 0xBF; a higher one would spill into the next
    // message type.
    const int status = 0xB0 + channel - 1;
    // Controllers 99 and 98 select the parameter before 6 sets its value, so the order matters.
    return {{status, 99, 5}, {status, 98, lsb}, {status, 6, value}};
}
inline MidiList Preamble(int channel = 1) {
    return Nrpn(107, 0, channel) + Nrpn(108, 0, channel);
}
inline MidiList NoteOn(int note, int channel = 1) {
    return {{0x90 + channel - 1, note, 127}};
}
inline MidiList NoteOff(int note, int channel = 1) {
    return {{0x80 + channel - 1, note, 64}};
}
inline MidiList Trigger(int note, int channel = 1) {
    return NoteOn(note, channel) + NoteOff(note, channel);
}

}  // namespace keytrig::test
