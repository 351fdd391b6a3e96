#include "keytrig/app/FileDialogs.h"

#include <QFileDialog>
#include <QStringList>

#include "keytrig/resources/StringResource.h"
#include "keytrig/ui/ToQString.h"

namespace keytrig::app {

using namespace resources;
using namespace ui;

namespace {
QString Field(DocumentField field) {
    return ToQString(DocumentTemplateField(field));
}

void SetFilters(QFileDialog& dialog) {
    dialog.setNameFilters({Field(DocumentField::FilterName), QStringLiteral("All Files (*)")});
    dialog.setDefaultSuffix(Field(DocumentField::FilterExtension).mid(1));  // without the dot
}

QString Run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}
}  // namespace

QString PromptForOpenFileName(QWidget* parent, const QString& directory) {
    QFileDialog dialog(parent, QStringLiteral("Open"), directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    SetFilters(dialog);
    return Run(dialog);
}

QString PromptForSaveFileName(QWidget* parent, const QString& suggestedPath) {
    QFileDialog dialog(parent, QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    SetFilters(dialog);
    dialog.selectFile(suggestedPath);
    return Run(dialog);
}

}  // namespace keytrig::app
