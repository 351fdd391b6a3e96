#pragma once

#include <QDialog>
#include <unordered_map>

#include "keytrig/resources/DialogTemplates.h"
#include "keytrig/ui/dialogs/DataExchange.h"

class QAbstractButton;
class QComboBox;
class QScrollArea;
class QTextEdit;

namespace keytrig::ui {

// A modal dialog built from a dialog template, with field exchange. OK (id 1) runs OnOK;
// Cancel (id 2), Esc and the close box end it without reading the controls.
class CTemplateDialog : public QDialog {
  public:
    explicit CTemplateDialog(const resources::DialogTemplate& source);

    // Shows the fields and runs the dialog modally, owned by `owner` (which may be null)
    // while it runs, at its template's size or as much of it as its screen has room for,
    // the OK button scrolled into view. Returns QDialog::Accepted or QDialog::Rejected.
    int DoModal(QWidget* owner);

    // true: every control into its field; false: every field into its control.
    void UpdateData(bool saveAndValidate = true);

    QWidget* Control(int id) const;
    QComboBox* List(int id) const;
    QAbstractButton* Button(int id) const;
    QTextEdit* TextBox(int id) const;

  protected:
    virtual void DoDataExchange(const CDataExchange& dx) = 0;
    virtual void OnOK();

  private:
    std::unordered_map<int, QWidget*> controls_;
    QScrollArea* scroll_ = nullptr;
};

}  // namespace keytrig::ui
