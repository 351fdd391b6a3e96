#pragma once

#include <QString>

class QWidget;

namespace keytrig::app {

// The file choosers of Open and Save As: "Keytri Files (*.preset)" and all files, Qt's own
// dialogs, which tell a file's type by its name and never read the files they list. Each
// returns the chosen file, or empty when the user cancels.

// Lists the folder `directory` (empty: the working folder).
QString PromptForOpenFileName(QWidget* parent, const QString& directory);
// Proposes `suggestedPath`; a name typed without extension gets ".preset" (but a FIFO or
// character device that is there is taken as it is), and replacing an existing file needs
// the user's yes.
QString PromptForSaveFileName(QWidget* parent, const QString& suggestedPath);

}  // namespace keytrig::app
