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

template <typename Dialog>
void CEditingDialogs::RunHeld(Dialog& dialog, QWidget* owner, const char* name,
                              const std::function<void()>& prepare) {
    bool recorded = false;
    {
        const EngineHeld held(engine_);
        if (prepare) {
            prepare();
        }
        if (history_ != nullptr) {
            history_->Begin();
        }
        const StepLengths before = StepLengthsOf(engine_.model);
        dialog.DoModal(owner);
        KeepCurrentStepsAtNewLengths(engine_.model, before);
        recorded = history_ != nullptr && history_->Commit(name);
    }
    if (recorded && recorded_) {
        recorded_();
    }
}

void CEditingDialogs::OnKeySettings(QWidget* owner) {
    CKeySettingsDlg& dialog = KeySettingsDlg();
    RunHeld(dialog, owner, "Key Settings", [&dialog] {
        dialog.keyIndex = 0;
        dialog.captionText = QString::fromLatin1(kOpeningKeyCaption.data(),
                                                 static_cast<qsizetype>(kOpeningKeyCaption.size()));
        pageFirstStep = 0;
        dialog.LoadPage();
    });
}

void CEditingDialogs::OnSetAll(QWidget* owner) {
    RunHeld(SetAllDlg(), owner, "Set All");
}

void CEditingDialogs::OnRandomGenerator(QWidget* owner) {
    RunHeld(RandomGeneratorDlg(), owner, "Random Generator");
}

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
