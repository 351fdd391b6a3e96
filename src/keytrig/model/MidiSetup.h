#pragma once

#include "keytrig/model/SharedWord.h"

namespace keytrig::model {

// The chosen channels and devices with the status bytes derived from the channels.
// Neither New nor preset files touch it; every start begins with channel 1 and no device.
// The devices are places in the engine's device list (-1: none); the open streams are the
// engine's.
struct MidiSetup {
    SharedWord midiInChannel{1};
    SharedWord midiOutChannel{1};
    SharedWord inNoteOnStatus{0x90};
    SharedWord inNoteOffStatus{0x80};
    SharedWord outControlStatus{0xB0};
    SharedWord outNoteOnStatus{0x90};
    SharedWord outNoteOffStatus{0x80};
    SharedWord midiInDevice{-1};
    SharedWord midiOutDevice{-1};
    SharedWord inputOpen{0};
    SharedWord outputOpen{0};
};

inline constexpr bool IsChannel(int32_t channel) {
    return channel >= 1 && channel <= 16;
}

// Channel 1..16 with its two input status bytes; other numbers are ignored.
void SetMidiInChannel(MidiSetup& setup, int32_t channel);
// Channel 1..16 with its three output status bytes; other numbers are ignored.
void SetMidiOutChannel(MidiSetup& setup, int32_t channel);

}  // namespace keytrig::model
