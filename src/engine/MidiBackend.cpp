#include "MidiBackend.h"

#include <atomic>

#include "PortMidiBackend.h"

namespace {
PortMidiBackend portMidi;
std::atomic<MidiBackend*> installed{nullptr};
}  // namespace

MidiBackend& midiBackend() {
    MidiBackend* backend = installed.load(std::memory_order_acquire);
    return backend != nullptr ? *backend : portMidi;
}

void SetMidiBackend(MidiBackend* backend) {
    installed.store(backend, std::memory_order_release);
}
