#include "EditingDialogs.h"

#include "CommandIds.h"
#include "EngineLifecycle.h"

namespace {
// HoldEngine for the scope; ReleaseEngine however the scope is left.
class EngineHoldScope {
  public:
    EngineHoldScope() { HoldEngine(); }
    ~EngineHoldScope() { ReleaseEngine(); }
    EngineHoldScope(const EngineHoldScope&) = delete;
    EngineHoldScope& operator=(const EngineHoldScope&) = delete;
};
}  // namespace

void CEditingDialogs::OnKeySettings(QWidget* owner) {
    EngineHoldScope hold;
    keySettingsDlg.keyIndex = 0;
    keySettingsDlg.captionText = QString::fromLatin1(
        kOpeningKeyCaption.data(), static_cast<qsizetype>(kOpeningKeyCaption.size()));
    pageFirstStep = 0;
    keySettingsDlg.LoadPage();
    keySettingsDlg.DoModal(owner);
}

void CEditingDialogs::OnSetAll(QWidget* owner) {
    EngineHoldScope hold;
    setAllDlg.DoModal(owner);
}

void CEditingDialogs::OnRandomGenerator(QWidget* owner) {
    EngineHoldScope hold;
    randomGeneratorDlg.DoModal(owner);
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
