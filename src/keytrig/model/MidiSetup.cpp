/*
 * Stores a channel together with the MIDI status bytes computed from it.
 */
#include "keytrig/model/MidiSetup.h"

namespace keytrig::model {

void SetMidiInChannel(MidiSetup& midiSetup, int32_t channel) {
    if (!IsChannel(channel)) {
        return;
    }
    midiSetup.midiInChannel = channel;
    // The low four bits of a status byte count channels from 0: channel 10 gives 0x99 here and
    // 0x89 below.
    midiSetup.inNoteOnStatus = 0x90 + channel - 1;
    midiSetup.inNoteOffStatus = 0x80 + channel - 1;
}

void SetMidiOutChannel(MidiSetup& midiSetup, int32_t channel) {
    if (!IsChannel(channel)) {
        return;
    }
    midiSetup.midiOutChannel = channel;
    midiSetup.outNoteOnStatus = 0x90 + channel - 1;
    midiSetup.outNoteOffStatus = 0x80 + channel - 1;
    midiSetup.outControlStatus = 0xB0 + channel - 1;
}

}  // namespace keytrig::model
