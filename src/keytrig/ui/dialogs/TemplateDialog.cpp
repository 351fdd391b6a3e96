/*
 * Builds a dialog's widgets from a template, keeps them in a map by control id and runs the dialog
 * modally. DoModal fills the controls from the fields before showing them, and OnOK reads them
 * back before accepting, both through the derived class's DoDataExchange. The typed getters go
 * through Control, so a wrong id or kind throws instead of giving null.
 */
#include "keytrig/ui/dialogs/TemplateDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <stdexcept>
#include <string>

#include "keytrig/ui/ScreenFit.h"
#include "keytrig/ui/dialogs/DialogBuilder.h"

namespace keytrig::ui {

using namespace model;
using namespace resources;

CTemplateDialog::CTemplateDialog(const DialogTemplate& source)
    : controls_(BuildDialog(*this, source)), scroll_(findChild<QScrollArea*>()) {
    // A template may lack OK or Cancel, and Button would throw for a missing id. The lambda calls
    // OnOK virtually, so a derived class's version runs.
    if (controls_.contains(kOkId)) {
        connect(Button(kOkId), &QAbstractButton::clicked, this, [this] { OnOK(); });
    }
    if (controls_.contains(kCancelId)) {
        connect(Button(kCancelId), &QAbstractButton::clicked, this, &QDialog::reject);
    }
}

int CTemplateDialog::DoModal(QWidget* owner) {
    const Qt::WindowFlags flags = windowFlags();
    // The flags are passed again because setParent without them would turn the dialog into a child
    // widget inside its owner.
    setParent(owner, flags);
    UpdateData(false);
    FitToScreen(*this, scroll_->widget()->size());
    if (controls_.contains(kOkId)) {
        // Runs once exec has started its event loop, when the dialog is shown.
        QTimer::singleShot(0, this, [this] { scroll_->ensureWidgetVisible(Control(kOkId)); });
    }
    const int result = exec();
    // The dialog outlives any one owner window.
    setParent(nullptr, flags);
    return result;
}

void CTemplateDialog::UpdateData(bool saveAndValidate) {
    DoDataExchange(CDataExchange(*this, saveAndValidate));
}

void CTemplateDialog::OnOK() {
    UpdateData(true);
    accept();
}

QWidget* CTemplateDialog::Control(int id) const {
    const auto found = controls_.find(id);
    if (found == controls_.end()) {
        throw std::logic_error("no control " + std::to_string(id) + " in the dialog template");
    }
    return found->second;
}

namespace {
template <typename Widget>
Widget* As(QWidget* control, int id) {
    auto* widget = qobject_cast<Widget*>(control);
    if (widget == nullptr) {
        throw std::logic_error("control " + std::to_string(id) + " is of another kind");
    }
    return widget;
}
}  // namespace

QComboBox* CTemplateDialog::List(int id) const {
    return As<QComboBox>(Control(id), id);
}

QAbstractButton* CTemplateDialog::Button(int id) const {
    return As<QAbstractButton>(Control(id), id);
}

QTextEdit* CTemplateDialog::TextBox(int id) const {
    return As<QTextEdit>(Control(id), id);
}

}  // namespace keytrig::ui
