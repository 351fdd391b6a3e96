/*
 * Copies the values of the ticked rows into every key when OK is pressed. The exchange brings
 * check boxes and lists into enableFlags and rowValues, and WriteTickedRows then reads only those
 * two arrays, inside the engine edit that also refits the current steps to the new lengths.
 */
#include "keytrig/ui/dialogs/SetAllDlg.h"

#include "keytrig/engine/Engine.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::ui {

using namespace model;
using namespace resources;

CSetAllDlg::CSetAllDlg(engine::Engine& engine)
    : CTemplateDialog(SetAllTemplate()), keySettings(engine.model.keySettings), engine_(engine) {}

void CSetAllDlg::DoDataExchange(const CDataExchange& dx) {
    for (int r = 0; r < kSetAllRowCount; ++r) {
        dx.Check(kSetAllFirstCheckId + r, enableFlags[r]);
    }
    for (int r = 0; r < kSetAllRowCount; ++r) {
        dx.ListIndex(kSetAllFirstListId + r, rowValues[r]);
    }
}

void CSetAllDlg::OnOK() {
    UpdateData(true);
    // Every key at once, as the Pattern Editor's edits of many keys land; playing keys go
    // on from their current step at a new tempo.
    engine_.EditWithEngineCleared([this] {
        // Taken before the rows are written, because writing the tempo row overwrites the old step
        // lengths.
        const StepLengths before = StepLengthsOf(engine_.model);
        WriteTickedRows();
        KeepCurrentStepsAtNewLengths(engine_.model, before);
    });
    accept();
}

void CSetAllDlg::WriteTickedRows() {
    if (enableFlags[kSetAllBpmRow] == 1) {
        for (auto& key : keySettings) {
            // The list starts at kMinBpm, so index 0 means kMinBpm; msPerStep is derived from bpm
            // and must change with it.
            key.bpm = rowValues[kSetAllBpmRow] + kMinBpm;
            key.msPerStep = MsPerStepFromBpm(key.bpm);
        }
    }
    if (enableFlags[kSetAllPartRow] == 1) {
        for (auto& key : keySettings) {
            key.part = rowValues[kSetAllPartRow];
        }
    }
    for (int r = kSetAllFirstStepParamRow; r < kSetAllRowCount; ++r) {
        if (enableFlags[r] != 1) {
            continue;
        }
        for (auto& key : keySettings) {
            for (auto& value : key.steps[r - kSetAllFirstStepParamRow]) {
                value = rowValues[r];
            }
        }
    }
}

}  // namespace keytrig::ui
