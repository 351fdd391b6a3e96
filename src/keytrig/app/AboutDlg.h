#pragma once

#include "keytrig/ui/dialogs/TemplateDialog.h"

namespace keytrig::app {

// The About box (dialog 100): the application icon, the version text and OK.
class CAboutDlg : public ui::CTemplateDialog {
  public:
    CAboutDlg() : ui::CTemplateDialog(resources::AboutTemplate()) {}

  protected:
    void DoDataExchange(const ui::CDataExchange&) override {}
};

}  // namespace keytrig::app
