#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

#include "keytrig/model/EngineState.h"

namespace keytrig::model {

// The one way the user interface and the tools change what the sequencer reads. Every
// edit of the model while an engine may run goes through one of these, so no caller takes
// engineLock or clears engineActive itself.

// Runs `edit` between two passes: under engineLock, so a pass sees all of it or none.
template <typename Edit>
void EditBetweenPasses(Edit&& edit) {
    std::lock_guard<std::mutex> lock(engineLock);
    std::forward<Edit>(edit)();
}

// Runs `edit` with the engine held by clearing engineActive and engineLock taken, then
// `whileHeld` (if any) still held but without the lock; engineActive is then put back.
// For rewrites of play state, such as a preset load or New.
template <typename Edit>
void EditWithEngineCleared(Edit&& edit, const std::function<void()>& whileHeld = {}) {
    EngineFlagHold hold;
    EditBetweenPasses(std::forward<Edit>(edit));
    if (whileHeld) {
        whileHeld();
    }
}

// Runs `read` with the engine held by clearing engineActive (no lock): for reading the
// whole model at once, as a preset save does.
template <typename Read>
void ReadWithEngineCleared(Read&& read) {
    EngineFlagHold hold;
    std::forward<Read>(read)();
}

// Domain edits, each between two passes.

// Sets the step range; every key starts over from the new start step.
void ChangeStepRange(int32_t startStep, int32_t endStep);
void ChangePatternMode(int32_t mode);
// The trigger note of a part table row (0..kPartCount-1); other rows are ignored.
void ChangeTriggerNote(int32_t row, int32_t note);
// The send flag of a sound parameter (0..kSoundParamCount-1); other indices are ignored.
void ChangeSendFlag(int32_t param, int32_t value);
// Channel 1..16 with its status bytes; other numbers are ignored.
void ChangeMidiInChannel(int32_t channel);
void ChangeMidiOutChannel(int32_t channel);

}  // namespace keytrig::model
