#include "keytrig/ui/dialogs/SetAllDlg.h"

#include "keytrig/model/KeySettings.h"

namespace keytrig::ui {

using namespace model;
using namespace resources;

CSetAllDlg::CSetAllDlg(Model& model)
    : CTemplateDialog(SetAllTemplate()), keySettings(model.keySettings) {}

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
    if (enableFlags[kSetAllBpmRow] == 1) {
        for (auto& key : keySettings) {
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
    accept();
}

}  // namespace keytrig::ui
