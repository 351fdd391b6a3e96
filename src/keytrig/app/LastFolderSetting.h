#pragma once

#include <QString>

namespace keytrig::app {

// The folder the Open and Save As dialogs start in: the one last used (a file chosen in a
// dialog, or opened or saved there), kept in the per-user settings store of the
// organisation and application named at construction (the store of the recent-file list),
// under "Settings" as LastFolder; the user's home the first time, or once that folder is
// gone.
class LastFolderSetting {
  public:
    LastFolderSetting(QString organization, QString application);

    // An existing folder.
    QString Folder() const;
    // Makes the folder of this absolute file name the one last used.
    void RememberFolderOf(const QString& filePath) const;

  private:
    QString organization_;
    QString application_;
};

}  // namespace keytrig::app
