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

MidiBackend* SetMidiBackend(MidiBackend* backend) {
    return installed.exchange(backend, std::memory_order_acq_rel);
}
