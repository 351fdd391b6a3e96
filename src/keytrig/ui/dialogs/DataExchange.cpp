/*
 * Copies one value at a time between a dialog's field and its control, in the direction that
 * saveAndValidate fixes for the whole exchange.
 */
#include "keytrig/ui/dialogs/DataExchange.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QTextEdit>

#include "keytrig/ui/dialogs/TemplateDialog.h"

namespace keytrig::ui {

using namespace model;
using namespace resources;

void CDataExchange::ListIndex(int id, int32_t& field) const {
    QComboBox* list = dialog_.List(id);
    if (saveAndValidate) {
        if (list->currentIndex() >= 0) {
            field = list->currentIndex();
        }
    } else {
        list->setCurrentIndex(field >= 0 && field < list->count() ? field : -1);
    }
}

// Only 1 shows as checked: a stored 2 appears unchecked and becomes 0 at the next save, unlike a
// list, which leaves such a field alone.
void CDataExchange::Check(int id, int32_t& field) const {
    QAbstractButton* box = dialog_.Button(id);
    if (saveAndValidate) {
        field = box->isChecked() ? 1 : 0;
    } else {
        box->setChecked(field == 1);
    }
}

void CDataExchange::Text(int id, QString& field) const {
    // The field keeps the "\r\n" line breaks of the program's texts; the box shows lines.
    QTextEdit* box = dialog_.TextBox(id);
    if (saveAndValidate) {
        // The box returns bare "\n" breaks, so no "\r" is doubled, and "a\r\nb" survives showing
        // and saving unchanged.
        field = box->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    } else {
        box->setPlainText(QString(field).remove(QLatin1Char('\r')));
    }
}

}  // namespace keytrig::ui
