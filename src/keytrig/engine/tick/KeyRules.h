#pragma once

#include <cstdint>

#include "keytrig/midi/port/MidiMessage.h"
#include "keytrig/model/Model.h"

namespace keytrig::engine {

class Engine;

// The rules the tick plays keys by, whatever drives the steps (its own ms counts or the
// master clock).
void AdvanceStep(model::KeySetting& key, int32_t startStep, int32_t endStep, int32_t mode);
// The step's StepOn value, or -1 (neither on nor off) for a step outside the arrays.
int32_t StepOnValue(const model::KeySetting& key, int32_t step);
// A note-on or note-off on the input channel starts or stops its key (as the pattern mode
// says); anything else is ignored. Returns the key of a key-down (a note-on that is not a
// key-up, whether it made the key active or, pressed again, stopped it), else -1.
int32_t HandleInputMessage(model::Model& model, midi::MessageWord message);
// Counts one input event read.
void CountInputEvent(Engine& engine);
// Tells the window which key went down last (the Pattern Editor's Follow Played Key).
void NoteKeyDown(Engine& engine, int32_t key);

// Free: the keys of `passes` ticks on their own ms counts, oldest first.
void PlayKeysOfPasses(Engine& engine, int passes, int64_t idealNs);

// Under Internal or Follow MIDI Clock (or the pass that leaves them): the input, the
// clock and every key's steps on it, for `passes` passes ending at idealNs.
void TickUnderClock(Engine& engine, int passes, int64_t idealNs);

}  // namespace keytrig::engine
