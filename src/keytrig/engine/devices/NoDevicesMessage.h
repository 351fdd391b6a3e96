#pragma once

#include <string>
#include <vector>

#include "keytrig/midi/port/MidiPorts.h"

namespace keytrig::engine {

// Where ALSA's sequencer, through which PortMidi reaches every MIDI device on Linux, lives.
inline constexpr const char* kAlsaSequencerPath = "/dev/snd/seq";

bool AlsaSequencerPresent(const char* sequencerPath = kAlsaSequencerPath);

// What to tell a user whose device list is empty: PortMidi lists nothing, and why when
// the sequencer device at `sequencerPath` is missing.
std::string NoDevicesMessage(const char* sequencerPath = kAlsaSequencerPath);

// The same, short enough for a status bar: "No ALSA sequencer (/dev/snd/seq): modprobe
// snd-seq loads it".
std::string NoSequencerNotice(const char* sequencerPath = kAlsaSequencerPath);

// What goes above a device list: nothing while PortMidi lists a device; NoDevicesMessage
// when nothing at all is listed; while only JACK ports are, the same worded for the ALSA
// side alone, so that it does not deny the ports below it.
std::string DeviceListNote(const std::vector<midi::DeviceInfo>& devices,
                           const char* sequencerPath = kAlsaSequencerPath);

}  // namespace keytrig::engine
