/*
 * Translates menu command ids into model values and back. In the command handlers the offset of
 * the id from the first of its group gives the channel, mode, step, parameter or note, which goes
 * to the engine while the tick moves within the group. SyncMenuChecks runs the other way, deriving
 * the ticks from a model, and so suits a model that changed by other means than these commands.
 * Both directions rely on the ids of a group being consecutive and in the order of the values.
 */
#include "keytrig/app/MenuCommands.h"

#include <array>

#include "keytrig/engine/Engine.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::app {

using namespace model;
using namespace engine;
using namespace resources;

namespace {
// patternMode of each Pattern Mode item, in menu order.
constexpr std::array<int32_t, 3> kModeOfItem{ModeValue(PatternMode::LoopWhileHeld),
                                             ModeValue(PatternMode::LoopUntilPressedAgain),
                                             ModeValue(PatternMode::PlayOnceWhileHeld)};

// Returns 0 for a mode missing from the table; CheckOnly then finds no match and unticks the
// group.
int ModeItem(int32_t mode) {
    for (int i = 0; i < static_cast<int>(kModeOfItem.size()); ++i) {
        if (kModeOfItem[i] == mode) {
            return kPatternModeCommands.first + i;
        }
    }
    return 0;
}

// Step 0 belongs to the first item, so step 5 ticks group.first + 5; a value that IsStep refuses
// becomes 0, which ticks nothing.
void SyncStepChecks(MenuCheckMarks& marks, CommandRange group, int32_t step) {
    CheckOnly(marks, group, IsStep(step) ? group.first + step : 0);
}
}  // namespace

void OnMidiInChannel(Engine& engine, MenuCheckMarks& marks, int id) {
    CheckOnly(marks, kMidiInChannelCommands, id);
    // Channels count from 1: the first item gives 1, the third gives 3.
    engine.ChangeMidiInChannel(id - kMidiInChannelCommands.first + 1);
    engine.RequestRepaint();
}

void OnMidiOutChannel(Engine& engine, MenuCheckMarks& marks, int id) {
    CheckOnly(marks, kMidiOutChannelCommands, id);
    engine.ChangeMidiOutChannel(id - kMidiOutChannelCommands.first + 1);
    engine.RequestRepaint();
}

void OnPatternMode(Engine& engine, MenuCheckMarks& marks, int id) {
    CheckOnly(marks, kPatternModeCommands, id);
    // The id indexes the table unchecked, so it must come from the Pattern Mode group.
    engine.ChangePatternMode(kModeOfItem[id - kPatternModeCommands.first]);
    engine.RequestRepaint();
}

void OnStartStep(Engine& engine, MenuCheckMarks& marks, int id) {
    const int32_t newStart = id - kStartStepCommands.first;
    const int32_t endStep = engine.model.patternSettings.endStep;
    // Equal steps are allowed and leave a range of one step. With the end at 7, choosing 9 fails
    // here before CheckOnly, so the old tick stays with the old start.
    if (newStart <= endStep) {
        CheckOnly(marks, kStartStepCommands, id);
        engine.ChangeStepRange(newStart, endStep);
    }
    engine.RequestRepaint();
}

void OnEndStep(Engine& engine, MenuCheckMarks& marks, int id) {
    const int32_t newEnd = id - kEndStepCommands.first;
    const int32_t startStep = engine.model.patternSettings.startStep;
    // Mirror of OnStartStep: with the start at 4, an end of 4 is taken and 3 is refused.
    if (newEnd >= startStep) {
        CheckOnly(marks, kEndStepCommands, id);
        engine.ChangeStepRange(startStep, newEnd);
    }
    engine.RequestRepaint();
}

void OnSendParameter(Engine& engine, MenuCheckMarks& marks, int id) {
    const int param = id - kSendParameterCommands.first;
    const int32_t was = engine.model.patternSettings.sendFlags[param];
    // Only 0 and 1 can be toggled; a flag with another value keeps both its value and its mark.
    if (was != 0 && was != 1) {
        return;
    }
    engine.ChangeSendFlag(param, was == 0 ? 1 : 0);
    // Uses the value read before the change: a flag that was 0 is now 1, hence ticked.
    marks.SetChecked(id, was == 0);
}

// The ids run through all notes of one menu before the next begins. With 128 notes to a menu,
// offset 300 gives menu 2 and note 44. Only that menu's ticks are cleared, since each menu keeps a
// choice of its own.
void OnNoteNumber(Engine& engine, MenuCheckMarks& marks, int id) {
    const int noteMenu = (id - kNoteNumberCommands.first) / kNotesPerPartMenu;
    const int32_t note = (id - kNoteNumberCommands.first) % kNotesPerPartMenu;
    const int first = FirstNoteCommand(noteMenu);
    CheckOnly(marks, {first, first + kNotesPerPartMenu - 1}, id);
    engine.ChangeTriggerNote(PartRowOfNoteMenu(noteMenu), note);
}

// Leaves the MIDI channel groups alone; their ticks move in OnMidiInChannel and OnMidiOutChannel.
void SyncMenuChecks(MenuCheckMarks& marks, const Model& model) {
    const PatternSettings& patternSettings = model.patternSettings;
    CheckOnly(marks, kPatternModeCommands, ModeItem(patternSettings.patternMode));
    SyncStepChecks(marks, kStartStepCommands, patternSettings.startStep);
    SyncStepChecks(marks, kEndStepCommands, patternSettings.endStep);
    for (int p = 0; p < kSoundParamCount; ++p) {
        // Any value but 0 shows as ticked, even one that OnSendParameter would not toggle.
        marks.SetChecked(kSendParameterCommands.first + p, patternSettings.sendFlags[p] != 0);
    }
    for (int m = 0; m < kNoteMenuCount; ++m) {
        const int first = FirstNoteCommand(m);
        const int32_t note = model.partTable[PartRowOfNoteMenu(m)].triggerNote;
        const bool inRange = note >= 0 && note < kNotesPerPartMenu;
        CheckOnly(marks, {first, first + kNotesPerPartMenu - 1}, inRange ? first + note : 0);
    }
}

}  // namespace keytrig::app
