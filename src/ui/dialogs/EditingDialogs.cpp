/*
 * Opens the three editing dialogs by command id. Each dialog is built at its first use by Made,
 * kept in its member and used again at later openings. Each handler keeps an EngineHeld in scope
 * until DoModal has returned.
 */
#include "keytrig/ui/dialogs/EditingDialogs.h"

#include "keytrig/engine/Engine.h"
#include "keytrig/resources/CommandIds.h"

namespace keytrig::ui {

using namespace model;
using namespace engine;
using namespace resources;

namespace {
template <typename Dialog>
Dialog& Made(std::unique_ptr<Dialog>& dialog, Model& model) {
    if (dialog == nullptr) {
        dialog = std::make_unique<Dialog>(model);
    }
    return *dialog;
}
}  // namespace

CKeySettingsDlg& CEditingDialogs::KeySettingsDlg() {
    return Made(keySettingsDlg_, engine_.model);
}
CSetAllDlg& CEditingDialogs::SetAllDlg() {
    return Made(setAllDlg_, engine_.model);
}
CRandomGeneratorDlg& CEditingDialogs::RandomGeneratorDlg() {
    return Made(randomGeneratorDlg_, engine_.model);
}

void CEditingDialogs::OnKeySettings(QWidget* owner) {
    // Declared first, so it already exists while the dialog and page are prepared and is destroyed
    // last.
    const EngineHeld held(engine_);
    CKeySettingsDlg& dialog = KeySettingsDlg();
    // The dialog object is reused, so the key, caption and first step are set back here, before
    // LoadPage, or values from an earlier opening could remain.
    dialog.keyIndex = 0;
    dialog.captionText = QString::fromLatin1(kOpeningKeyCaption.data(),
                                             static_cast<qsizetype>(kOpeningKeyCaption.size()));
    pageFirstStep = 0;
    dialog.LoadPage();
    dialog.DoModal(owner);
}

void CEditingDialogs::OnSetAll(QWidget* owner) {
    const EngineHeld held(engine_);
    SetAllDlg().DoModal(owner);
}

void CEditingDialogs::OnRandomGenerator(QWidget* owner) {
    const EngineHeld held(engine_);
    RandomGeneratorDlg().DoModal(owner);
}

// True is returned only after the dialog's DoModal has ended; false leaves an id that belongs to
// none of the dialogs to the caller.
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
