/*
 * Translates between menu command ids and the model. Each command handler takes the id's offset
 * within its group as the new value, passes it to a Change function and moves the tick.
 * SyncMenuChecks goes the other way and sets ticks from the model, for use after the model has
 * changed by other means; it leaves the two channel groups alone. Where a value has no menu item,
 * id 0 stands for "tick nothing".
 */
#include "keytrig/app/MenuCommands.h"

#include <array>

#include "keytrig/engine/tick/SentValueMemory.h"
#include "keytrig/engine/tick/Sequencer.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/ModelEdit.h"

namespace keytrig::app {

using namespace model;
using namespace engine;
using namespace resources;

namespace {
// patternMode of each Pattern Mode item, in menu order.
constexpr std::array<int32_t, 3> kModeOfItem{ModeValue(PatternMode::LoopWhileHeld),
                                             ModeValue(PatternMode::LoopUntilPressedAgain),
                                             ModeValue(PatternMode::PlayOnceWhileHeld)};

// Searches the table because a mode's value need not equal its place in the menu. A mode without
// an item gives 0.
int ModeItem(int32_t mode) {
    for (int i = 0; i < static_cast<int>(kModeOfItem.size()); ++i) {
        if (kModeOfItem[i] == mode) {
            return kPatternModeCommands.first + i;
        }
    }
    return 0;
}

void SyncStepChecks(MenuCheckMarks& marks, CommandRange group, int32_t step) {
    // Steps count from 0, so step 3 ticks the fourth item of the group.
    CheckOnly(marks, group, IsStep(step) ? group.first + step : 0);
}
}  // namespace

void OnMidiInChannel(MenuCheckMarks& marks, int id) {
    CheckOnly(marks, kMidiInChannelCommands, id);
    // Channels count from 1: the first item has offset 0 and sets channel 1.
    ChangeMidiInChannel(id - kMidiInChannelCommands.first + 1);
    RequestRepaint();
}

void OnMidiOutChannel(MenuCheckMarks& marks, int id) {
    CheckOnly(marks, kMidiOutChannelCommands, id);
    ChangeMidiOutChannel(id - kMidiOutChannelCommands.first + 1);
    ForgetSentValues();  // what the sampler holds on the new channel is unknown
    RequestRepaint();
}

void OnPatternMode(MenuCheckMarks& marks, int id) {
    CheckOnly(marks, kPatternModeCommands, id);
    // The offset indexes the table unchecked, so the id must belong to the Pattern Mode group.
    ChangePatternMode(kModeOfItem[id - kPatternModeCommands.first]);
    RequestRepaint();
}

void OnStartStep(MenuCheckMarks& marks, int id) {
    const int32_t newStart = id - kStartStepCommands.first;
    const int32_t endStep = patternSettings.endStep;
    // Equal steps are allowed and leave a range of one step. With an end step of 7, start 7 is
    // accepted and start 8 is refused, and the old tick stays.
    if (newStart <= endStep) {
        CheckOnly(marks, kStartStepCommands, id);
        ChangeStepRange(newStart, endStep);
    }
    RequestRepaint();
}

void OnEndStep(MenuCheckMarks& marks, int id) {
    const int32_t newEnd = id - kEndStepCommands.first;
    const int32_t startStep = patternSettings.startStep;
    if (newEnd >= startStep) {
        CheckOnly(marks, kEndStepCommands, id);
        ChangeStepRange(startStep, newEnd);
    }
    RequestRepaint();
}

void OnSendParameter(MenuCheckMarks& marks, int id) {
    const int param = id - kSendParameterCommands.first;
    const int32_t was = patternSettings.sendFlags[param];
    // Only 0 and 1 can be toggled. A flag with another value is left as it is, although
    // SyncMenuChecks shows it ticked.
    if (was != 0 && was != 1) {
        return;
    }
    ChangeSendFlag(param, was == 0 ? 1 : 0);
    // Uses the value read before the change, so a flag that was 0 ends up ticked.
    marks.SetChecked(id, was == 0);
}

void OnNoteNumber(MenuCheckMarks& marks, int id) {
    // The note menus lie one after another in a single id range. An offset of kNotesPerPartMenu +
    // 5 means menu 1, note 5.
    const int noteMenu = (id - kNoteNumberCommands.first) / kNotesPerPartMenu;
    const int32_t note = (id - kNoteNumberCommands.first) % kNotesPerPartMenu;
    const int first = FirstNoteCommand(noteMenu);
    // The group is this one menu and not the whole note range, so the other parts keep their
    // ticks.
    CheckOnly(marks, {first, first + kNotesPerPartMenu - 1}, id);
    ChangeTriggerNote(PartRowOfNoteMenu(noteMenu), note);
}

void SyncMenuChecks(MenuCheckMarks& marks) {
    CheckOnly(marks, kPatternModeCommands, ModeItem(patternSettings.patternMode));
    SyncStepChecks(marks, kStartStepCommands, patternSettings.startStep);
    SyncStepChecks(marks, kEndStepCommands, patternSettings.endStep);
    for (int p = 0; p < kSoundParamCount; ++p) {
        marks.SetChecked(kSendParameterCommands.first + p, patternSettings.sendFlags[p] != 0);
    }
    for (int m = 0; m < kNoteMenuCount; ++m) {
        const int first = FirstNoteCommand(m);
        const int32_t note = partTable[PartRowOfNoteMenu(m)].triggerNote;
        // Without this test, a note equal to kNotesPerPartMenu would give the id just past this
        // menu's last item.
        const bool inRange = note >= 0 && note < kNotesPerPartMenu;
        CheckOnly(marks, {first, first + kNotesPerPartMenu - 1}, inRange ? first + note : 0);
    }
}

}  // namespace keytrig::app
