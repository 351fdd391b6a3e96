#pragma once

#include "keytrig/midi/jack/JackPorts.h"
#include "keytrig/midi/port/CombinedPorts.h"
#include "keytrig/midi/portmidi/PortMidiPorts.h"

namespace keytrig::midi {

// The ports a user gets: PortMidi's devices, then, while a JACK server runs, JACK's.
class SystemPorts {
  public:
    SystemPorts() : combined_({&portMidi_, &jack_}) {}
    SystemPorts(const SystemPorts&) = delete;
    SystemPorts& operator=(const SystemPorts&) = delete;

    MidiPorts& Ports() { return combined_; }
    JackPorts& Jack() { return jack_; }

  private:
    PortMidiPorts portMidi_;
    JackPorts jack_;
    CombinedPorts combined_;
};

}  // namespace keytrig::midi
