/*
 * Asks in a modal message box whether to keep unsaved edits and maps the button pressed to a
 * SaveAnswer. exec runs an event loop of its own, so the caller waits here while timers and
 * repaints go on.
 */
#include "keytrig/app/SaveChangesQuestion.h"

#include <QMessageBox>

#include "keytrig/resources/ResourceIds.h"
#include "keytrig/resources/StringResource.h"
#include "keytrig/ui/ToQString.h"

namespace keytrig::app {

SaveAnswer AskToSaveChanges(QWidget* owner, const QString& documentTitle) {
    QMessageBox box(QMessageBox::Warning,
                    ui::ToQString(resources::ResourceString(resources::kAppTitleString)),
                    QStringLiteral("Save the changes to \"%1\"?").arg(documentTitle),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, owner);
    box.setInformativeText(QStringLiteral("Edits that are not saved are lost otherwise."));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Save:
            return SaveAnswer::Save;
        case QMessageBox::Discard:
            return SaveAnswer::Discard;
        // Esc ends here too, so any result but the two buttons above leaves the command undone.
        default:
            return SaveAnswer::Cancel;
    }
}

}  // namespace keytrig::app
