#pragma once

#include <string>

namespace keytrig::engine {

// Where ALSA's sequencer, through which PortMidi reaches every MIDI device on Linux, lives.
inline constexpr const char* kAlsaSequencerPath = "/dev/snd/seq";

bool AlsaSequencerPresent(const char* sequencerPath = kAlsaSequencerPath);

// What to tell a user whose device list is empty: PortMidi lists nothing, and why when
// the sequencer device at `sequencerPath` is missing.
std::string NoDevicesMessage(const char* sequencerPath = kAlsaSequencerPath);

}  // namespace keytrig::engine
