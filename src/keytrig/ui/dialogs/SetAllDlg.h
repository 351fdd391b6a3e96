#pragma once

#include "keytrig/model/Model.h"

#include <cstdint>

#include "keytrig/ui/dialogs/TemplateDialog.h"

namespace keytrig::engine {
class Engine;
}

namespace keytrig::ui {

// One value for every key: each ticked row's value goes to all 128 keys (and, for the
// sound parameters, all 64 steps) on OK, in one edit between two passes of the engine,
// which plays on. The rows keep the last OK's state for the run.
class CSetAllDlg : public CTemplateDialog {
  public:
    // Edits the key settings of the engine's model.
    explicit CSetAllDlg(engine::Engine& engine);

    model::KeySetting (&keySettings)[model::kKeyCount];

    int32_t enableFlags[resources::kSetAllRowCount] = {};
    int32_t rowValues[resources::kSetAllRowCount] = {};  // list index of each row

  protected:
    void DoDataExchange(const CDataExchange& dx) override;
    void OnOK() override;

  private:
    void WriteTickedRows();

    engine::Engine& engine_;
};

}  // namespace keytrig::ui
