/*
 * Hands out the MIDI backend in use, an installed one or else the built-in pair, through one
 * atomic pointer; the exchanged pointer is returned, not deleted.
 */
#include "MidiBackend.h"

#include <atomic>

#include "JackMidiBackend.h"
#include "PortMidiBackend.h"

namespace {
PortMidiBackend portMidi;
JackMidiBackend portMidiAndJack{portMidi};  // PortMidi alone while no JACK server runs
std::atomic<MidiBackend*> installed{nullptr};
}  // namespace

MidiBackend& midiBackend() {
    MidiBackend* backend = installed.load(std::memory_order_acquire);
    return backend != nullptr ? *backend : portMidiAndJack;
}

MidiBackend* SetMidiBackend(MidiBackend* backend) {
    return installed.exchange(backend, std::memory_order_acq_rel);
}
