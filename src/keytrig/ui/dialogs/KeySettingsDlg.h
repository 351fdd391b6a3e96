#pragma once

#include "keytrig/model/Model.h"

#include <QString>
#include <array>
#include <cstdint>

#include "keytrig/ui/dialogs/TemplateDialog.h"

class QPushButton;

namespace keytrig::engine {
class Engine;
}

namespace keytrig::ui {

// 0-based step shown in column 0 of the Key Settings grid: 0, 8, ..., 56.
extern int32_t pageFirstStep;

// Step editor for one key: tempo, part and a page of eight steps. Every change is
// written to the key at once, between two passes of the engine, which plays on; OK only
// closes.
class CKeySettingsDlg : public CTemplateDialog {
  public:
    // Edits the key settings of the engine's model.
    explicit CKeySettingsDlg(engine::Engine& engine);

    model::KeySetting (&keySettings)[model::kKeyCount];

    // Model to fields, and fields to model, for keyIndex at pageFirstStep.
    void LoadPage();
    void WriteBackPage();
    void FormatCaption();

    void OnKeyChanged();
    void OnPageButton(int buttonId);
    void OnValueChanged();

    int32_t bpmIndex = 0;  // the tempo is 20 + bpmIndex
    int32_t keyIndex = 0;
    int32_t partIndex = 0;
    int32_t pageValues[resources::kPageColumns][model::kSoundParamCount] = {};
    int32_t pageStepOn[resources::kPageColumns] = {};
    std::array<QPushButton*, resources::kPageCount> pageButtons{};
    QString captionText;

  protected:
    void DoDataExchange(const CDataExchange& dx) override;

  private:
    engine::Engine& engine_;
};

}  // namespace keytrig::ui
