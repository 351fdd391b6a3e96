/*
 * Chooses the backend in use: the one stored in engineRuntime, or the built-in pair when that
 * pointer is null.
 */
#include "keytrig/midi/port/MidiBackend.h"

#include <atomic>

#include "keytrig/engine/tick/EngineRuntime.h"
#include "keytrig/midi/jack/JackMidiBackend.h"
#include "keytrig/midi/portmidi/PortMidiBackend.h"

namespace keytrig::engine {

using namespace model;

namespace {
PortMidiBackend portMidi;
// Built from portMidi, which therefore has to stay defined above it: objects in one source file
// are constructed in order.
JackMidiBackend portMidiAndJack{portMidi};  // PortMidi alone while no JACK server runs
}  // namespace

MidiBackend& midiBackend() {
    MidiBackend* backend = engineRuntime.backend.load(std::memory_order_acquire);
    return backend != nullptr ? *backend : portMidiAndJack;
}

MidiBackend* SetMidiBackend(MidiBackend* backend) {
    return engineRuntime.backend.exchange(backend, std::memory_order_acq_rel);
}

}  // namespace keytrig::engine
