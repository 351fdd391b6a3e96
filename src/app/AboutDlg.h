#pragma once

#include "TemplateDialog.h"

// The About box (dialog 100): the application icon, the version text and OK.
class CAboutDlg : public CTemplateDialog {
  public:
    CAboutDlg() : CTemplateDialog(AboutTemplate()) {}

  protected:
    void DoDataExchange(const CDataExchange&) override {}
};
