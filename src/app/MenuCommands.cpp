#include "MenuCommands.h"

#include <array>
#include <mutex>

#include "EngineState.h"
#include "KeySettings.h"
#include "MidiSetup.h"
#include "SentValueMemory.h"
#include "Sequencer.h"

namespace {
// patternMode of each Pattern Mode item, in menu order.
constexpr std::array<int32_t, 3> kModeOfItem{LoopWhileHeld, LoopUntilPressedAgain,
                                             PlayOnceWhileHeld};

int ModeItem(int32_t mode) {
    for (int i = 0; i < static_cast<int>(kModeOfItem.size()); ++i) {
        if (kModeOfItem[i] == mode) {
            return kPatternModeCommands.first + i;
        }
    }
    return 0;
}

// Applies an accepted step range under the lock: every key starts over from startStep.
void SetStepRange(int32_t startStep, int32_t endStep) {
    std::lock_guard<std::mutex> lock(engineLock);
    patternSettings.startStep = startStep;
    patternSettings.endStep = endStep;
    for (KeySetting& key : keySettings) {
        ResetKeyCounters(key);
    }
}

void SyncStepChecks(MenuCheckMarks& marks, CommandRange group, int32_t step) {
    CheckOnly(marks, group, IsStep(step) ? group.first + step : 0);
}
}  // namespace

void OnMidiInChannel(MenuCheckMarks& marks, int id) {
    CheckOnly(marks, kMidiInChannelCommands, id);
    {
        std::lock_guard<std::mutex> lock(engineLock);
        SetMidiInChannel(id - kMidiInChannelCommands.first + 1);
    }
    RequestRepaint();
}

void OnMidiOutChannel(MenuCheckMarks& marks, int id) {
    CheckOnly(marks, kMidiOutChannelCommands, id);
    {
        std::lock_guard<std::mutex> lock(engineLock);
        SetMidiOutChannel(id - kMidiOutChannelCommands.first + 1);
    }
    ForgetSentValues();  // what the sampler holds on the new channel is unknown
    RequestRepaint();
}

void OnPatternMode(MenuCheckMarks& marks, int id) {
    CheckOnly(marks, kPatternModeCommands, id);
    {
        std::lock_guard<std::mutex> lock(engineLock);
        patternSettings.patternMode = kModeOfItem[id - kPatternModeCommands.first];
    }
    RequestRepaint();
}

void OnStartStep(MenuCheckMarks& marks, int id) {
    const int32_t newStart = id - kStartStepCommands.first;
    const int32_t endStep = patternSettings.endStep;
    if (newStart <= endStep) {
        CheckOnly(marks, kStartStepCommands, id);
        SetStepRange(newStart, endStep);
    }
    RequestRepaint();
}

void OnEndStep(MenuCheckMarks& marks, int id) {
    const int32_t newEnd = id - kEndStepCommands.first;
    const int32_t startStep = patternSettings.startStep;
    if (newEnd >= startStep) {
        CheckOnly(marks, kEndStepCommands, id);
        SetStepRange(startStep, newEnd);
    }
    RequestRepaint();
}

void OnSendParameter(MenuCheckMarks& marks, int id) {
    SharedWord& flag = patternSettings.sendFlags[id - kSendParameterCommands.first];
    const int32_t was = flag;
    if (was != 0 && was != 1) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(engineLock);
        flag = was == 0 ? 1 : 0;
    }
    marks.SetChecked(id, was == 0);
}

void OnNoteNumber(MenuCheckMarks& marks, int id) {
    const int noteMenu = (id - kNoteNumberCommands.first) / kNotesPerPartMenu;
    const int32_t note = (id - kNoteNumberCommands.first) % kNotesPerPartMenu;
    const int first = FirstNoteCommand(noteMenu);
    CheckOnly(marks, {first, first + kNotesPerPartMenu - 1}, id);
    std::lock_guard<std::mutex> lock(engineLock);
    partTable[PartRowOfNoteMenu(noteMenu)].triggerNote = note;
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
        const bool inRange = note >= 0 && note < kNotesPerPartMenu;
        CheckOnly(marks, {first, first + kNotesPerPartMenu - 1}, inRange ? first + note : 0);
    }
}
