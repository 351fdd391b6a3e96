#pragma once

#include "keytrig/model/Model.h"

#include <cstdint>

#include "keytrig/ui/dialogs/TemplateDialog.h"

namespace keytrig::ui {

// One value for every key: each ticked row's value goes to all 128 keys (and, for the
// sound parameters, all 64 steps) on OK. The rows keep the last OK's state for the run.
class CSetAllDlg : public CTemplateDialog {
  public:
    // Edits the key settings of `model` (the engine holds while the dialog is open).
    explicit CSetAllDlg(model::Model& model);

    model::KeySetting (&keySettings)[model::kKeyCount];

    int32_t enableFlags[resources::kSetAllRowCount] = {};
    int32_t rowValues[resources::kSetAllRowCount] = {};  // list index of each row

  protected:
    void DoDataExchange(const CDataExchange& dx) override;
    void OnOK() override;
};

}  // namespace keytrig::ui
