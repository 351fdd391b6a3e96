#pragma once

#include <functional>
#include <memory>
#include <string>

#include "keytrig/ui/dialogs/KeySettingsDlg.h"
#include "keytrig/ui/dialogs/RandomGeneratorDlg.h"
#include "keytrig/ui/dialogs/SetAllDlg.h"

class QWidget;

namespace keytrig::engine {
class EditHistory;
class Engine;
}  // namespace keytrig::engine

namespace keytrig::ui {

// The one instance of each editing dialog, for the whole run: create it once the
// application object exists and destroy it before the application object goes.
// Each command holds the engine, runs its dialog modally and releases the engine,
// whatever closed the dialog. A dialog is built when first needed and then kept with its
// settings: its few hundred list controls would otherwise delay the first paint.
class CEditingDialogs {
  public:
    explicit CEditingDialogs(engine::Engine& engine) : engine_(engine) {}

    // Each opening of a dialog becomes one undo step of `history` (when not nullptr);
    // `recorded` runs after a step was added.
    void SetHistory(engine::EditHistory* history, std::function<void()> recorded) {
        history_ = history;
        recorded_ = std::move(recorded);
    }

    void OnKeySettings(QWidget* owner);
    void OnSetAll(QWidget* owner);
    void OnRandomGenerator(QWidget* owner);

    // Runs the command with this id; false when the id is none of the three.
    bool OnCommand(int commandId, QWidget* owner);

    CKeySettingsDlg& KeySettingsDlg();
    CSetAllDlg& SetAllDlg();
    CRandomGeneratorDlg& RandomGeneratorDlg();

  private:
    // Runs the dialog with the engine held; keys whose tempo changed then go on from their
    // current step, and the change becomes one undo step.
    template <typename Dialog>
    void RunHeld(Dialog& dialog, QWidget* owner, const char* name,
                 const std::function<void()>& prepare = {});

    engine::Engine& engine_;
    engine::EditHistory* history_ = nullptr;
    std::function<void()> recorded_;
    std::unique_ptr<CKeySettingsDlg> keySettingsDlg_;
    std::unique_ptr<CSetAllDlg> setAllDlg_;
    std::unique_ptr<CRandomGeneratorDlg> randomGeneratorDlg_;
};

}  // namespace keytrig::ui
