#include "keytrig/app/ExampleFolder.h"

#include <QDir>
#include <QFileInfo>

namespace keytrig::app {

// Tries two folders derived from the program's own, and returns the first that is a directory.
QString FindExampleFolder(const QString& programFolder) {
    const QDir program(programFolder);
    // From /usr/bin this gives /usr/share/keytrig/examples, as cleanPath resolves the "..".
    const QString installed =
        QDir::cleanPath(program.filePath(QStringLiteral("../share/keytrig/examples")));
    const QString buildTree = QDir::cleanPath(program.filePath(QStringLiteral("examples")));
    for (const QString& folder : {installed, buildTree}) {
        if (QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    return installed;
}

}  // namespace keytrig::app
