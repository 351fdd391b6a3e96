/*
 * Applies single edits to the model, each inside EditBetweenPasses, which holds engineLock while
 * the lambda runs. That mutex is not recursive, so none of these may be called from within another
 * such edit. Index checks come before the lock is taken.
 */
#include "keytrig/model/ModelEdit.h"

#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::model {

void ChangeStepRange(int32_t startStep, int32_t endStep) {
    // The range and the counters change under one lock, so no pass sees the new range with
    // positions from the old one.
    EditBetweenPasses([&] {
        patternSettings.startStep = startStep;
        patternSettings.endStep = endStep;
        for (KeySetting& key : keySettings) {
            ResetKeyCounters(key);
        }
    });
}

void ChangePatternMode(int32_t mode) {
    EditBetweenPasses([&] { patternSettings.patternMode = mode; });
}

void ChangeTriggerNote(int32_t row, int32_t note) {
    if (!IsPart(row)) {
        return;
    }
    EditBetweenPasses([&] { partTable[row].triggerNote = note; });
}

void ChangeSendFlag(int32_t param, int32_t value) {
    if (param < 0 || param >= kSoundParamCount) {
        return;
    }
    EditBetweenPasses([&] { patternSettings.sendFlags[param] = value; });
}

void ChangeMidiInChannel(int32_t channel) {
    // The lock keeps a pass from seeing the new channel with old status bytes.
    EditBetweenPasses([&] { SetMidiInChannel(channel); });
}

void ChangeMidiOutChannel(int32_t channel) {
    EditBetweenPasses([&] { SetMidiOutChannel(channel); });
}

}  // namespace keytrig::model
