#pragma once

#include <cstddef>
#include <cstdint>

#include "keytrig/model/StepParam.h"

namespace keytrig::engine {

class Engine;

// Everything an engine sends to the sampler. Only its pass calls these, on the timer
// thread, with the engine's output stream open.

// One three-byte channel message, one write, due at the tick's ideal time. Data bytes are
// masked to 7 bits.
void SendMidi(Engine& engine, int32_t status, int32_t data1, int32_t data2);

// NRPN write: controller 99 = 5, controller 98 = lsb, controller 6 = value.
void SendNrpn(Engine& engine, int32_t lsb, int32_t value);

// One played step of a key: preamble, the enabled parameter writes of its part, trigger;
// sent whole, or left out whole (and counted) when the output has no room for it or an
// owed note-off still waits.
void PlayStep(Engine& engine, int32_t key);

// Switches off the key's sounding Audio In note, once per count in heldAudioInNotes. With
// no room on the output the note-off is owed: it waits, and goes out before anything later.
void ReleaseAudioIn(Engine& engine, int32_t key);
// The owed note-offs, oldest key first, as far as the output has room.
void SendOwedNoteOffs(Engine& engine);

// The most messages one step writes: the preamble's and every parameter's NRPN, two notes.
inline constexpr std::size_t kMaxStepMessages = 3 * (2 + model::kSoundParamCount) + 2;

inline constexpr int32_t kNrpnMsb = 5;
inline constexpr int32_t kPreambleLsb1 = 107;
inline constexpr int32_t kPreambleLsb2 = 108;
inline constexpr int32_t kTriggerVelocity = 127;
inline constexpr int32_t kReleaseVelocity = 64;

}  // namespace keytrig::engine
