#pragma once

#include "keytrig/app/MenuCheckMarks.h"

namespace keytrig::engine {
class Engine;
}
namespace keytrig::model {
struct Model;
}

namespace keytrig::app {

// The menu commands that set the model while the engine runs. Each takes its command id,
// writes through the engine's edit interface and moves the check marks of its group.
void OnMidiInChannel(engine::Engine& engine, MenuCheckMarks& marks, int id);
void OnMidiOutChannel(engine::Engine& engine, MenuCheckMarks& marks, int id);
void OnPatternMode(engine::Engine& engine, MenuCheckMarks& marks, int id);
// A start after the end step (or an end before the start step) is refused: nothing
// changes, but the view is repainted all the same.
void OnStartStep(engine::Engine& engine, MenuCheckMarks& marks, int id);
void OnEndStep(engine::Engine& engine, MenuCheckMarks& marks, int id);
void OnSendParameter(engine::Engine& engine, MenuCheckMarks& marks, int id);
void OnNoteNumber(engine::Engine& engine, MenuCheckMarks& marks, int id);

// Puts the check marks of Pattern Mode, Start Step, End Step, Send These Parameters and
// Note Number in line with the model. A value out of its range leaves its group unticked.
void SyncMenuChecks(MenuCheckMarks& marks, const model::Model& model);

}  // namespace keytrig::app
