/*
 * Opens the three editing dialogs by command and turns what each opening changed into one undo
 * step. A command fetches its dialog, which is built on first use, and passes it to Run, which
 * prepares it, brackets the modal loop with the history's Begin and Commit, and reports a recorded
 * step.
 */
#include "keytrig/ui/dialogs/EditingDialogs.h"

#include "keytrig/engine/Engine.h"
#include "keytrig/engine/edit/EditHistory.h"
#include "keytrig/resources/CommandIds.h"

namespace keytrig::ui {

using namespace model;
using namespace engine;
using namespace resources;

namespace {
template <typename Dialog>
Dialog& Made(std::unique_ptr<Dialog>& dialog, Engine& engine) {
    if (dialog == nullptr) {
        dialog = std::make_unique<Dialog>(engine);
    }
    return *dialog;
}
}  // namespace

CKeySettingsDlg& CEditingDialogs::KeySettingsDlg() {
    return Made(keySettingsDlg_, engine_);
}
CSetAllDlg& CEditingDialogs::SetAllDlg() {
    return Made(setAllDlg_, engine_);
}
CRandomGeneratorDlg& CEditingDialogs::RandomGeneratorDlg() {
    return Made(randomGeneratorDlg_, engine_);
}

// Begin has to come before DoModal, because the dialogs write to the model while they are open and
// not just on closing. recorded_ runs only if Commit reports a step, so an opening that changed
// nothing stays silent.
template <typename Dialog>
void CEditingDialogs::Run(Dialog& dialog, QWidget* owner, const char* name,
                          const std::function<void()>& prepare) {
    if (prepare) {
        prepare();
    }
    if (history_ != nullptr) {
        history_->Begin();
    }
    dialog.DoModal(owner);
    if (history_ != nullptr && history_->Commit(name) && recorded_) {
        recorded_();
    }
}

void CEditingDialogs::OnKeySettings(QWidget* owner) {
    CKeySettingsDlg& dialog = KeySettingsDlg();
    // An unset callback, an empty answer and a number that is no key all lead to key 0.
    const std::optional<int> shown = shownKey_ ? shownKey_() : std::nullopt;
    const int key = shown.has_value() && IsKey(*shown) ? *shown : 0;
    Run(dialog, owner, "Key Settings", [&dialog, key] {
        dialog.keyIndex = key;
        // Each opening starts on the first page. This and keyIndex must be set before
        // FormatCaption and LoadPage, which read both.
        pageFirstStep = 0;
        if (key == 0) {
            dialog.captionText = QString::fromLatin1(
                kOpeningKeyCaption.data(), static_cast<qsizetype>(kOpeningKeyCaption.size()));
        } else {
            dialog.FormatCaption();
        }
        dialog.LoadPage();
    });
}

void CEditingDialogs::OnSetAll(QWidget* owner) {
    Run(SetAllDlg(), owner, "Set All");
}

void CEditingDialogs::OnRandomGenerator(QWidget* owner) {
    Run(RandomGeneratorDlg(), owner, "Random Generator");
}

// False leaves the command to the caller.
bool CEditingDialogs::OnCommand(int commandId, QWidget* owner) {
    switch (commandId) {
        case kKeySettingsCommand:
            OnKeySettings(owner);
            return true;
        case kSetAllCommand:
            OnSetAll(owner);
            return true;
        case kRandomGeneratorCommand:
            OnRandomGenerator(owner);
            return true;
        default:
            return false;
    }
}

}  // namespace keytrig::ui
