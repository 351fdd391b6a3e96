#pragma once

#include "keytrig/app/MenuCheckMarks.h"

namespace keytrig::app {

// The menu commands that set the model while the engine runs. Each takes its command id,
// writes under the engine lock and moves the check marks of its group.
void OnMidiInChannel(MenuCheckMarks& marks, int id);
void OnMidiOutChannel(MenuCheckMarks& marks, int id);
void OnPatternMode(MenuCheckMarks& marks, int id);
// A start after the end step (or an end before the start step) is refused: nothing
// changes, but the view is repainted all the same.
void OnStartStep(MenuCheckMarks& marks, int id);
void OnEndStep(MenuCheckMarks& marks, int id);
void OnSendParameter(MenuCheckMarks& marks, int id);
void OnNoteNumber(MenuCheckMarks& marks, int id);

// Puts the check marks of Pattern Mode, Start Step, End Step, Send These Parameters and
// Note Number in line with the model. A value out of its range leaves its group unticked.
void SyncMenuChecks(MenuCheckMarks& marks);

}  // namespace keytrig::app
