#pragma once

#include <functional>
#include <memory>
#include <optional>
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
// Each command runs its dialog modally while the engine plays on: what a dialog writes
// lands between two passes. A dialog is built when first needed and then kept with its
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

    // Key Settings opens on the key this names (key 0 while it gives none or is unset):
    // the one the Pattern Editor shows while it is open.
    void SetShownKey(std::function<std::optional<int>()> shownKey) {
        shownKey_ = std::move(shownKey);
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
    // Runs the dialog modally; what it changed becomes one undo step.
    template <typename Dialog>
    void Run(Dialog& dialog, QWidget* owner, const char* name,
             const std::function<void()>& prepare = {});

    engine::Engine& engine_;
    std::function<std::optional<int>()> shownKey_;
    engine::EditHistory* history_ = nullptr;
    std::function<void()> recorded_;
    std::unique_ptr<CKeySettingsDlg> keySettingsDlg_;
    std::unique_ptr<CSetAllDlg> setAllDlg_;
    std::unique_ptr<CRandomGeneratorDlg> randomGeneratorDlg_;
};

}  // namespace keytrig::ui
