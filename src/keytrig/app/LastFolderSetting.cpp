/*
 * Keeps one folder path in the per-user settings and reads it back. Each call opens its own
 * QSettings, so the object holds nothing but the two names that select the store. The value has
 * two forms, text or raw bytes, and Folder tells them apart by the stored type.
 */
#include "keytrig/app/LastFolderSetting.h"

#include <QDir>
#include <QSettings>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "keytrig/app/KeytrigDoc.h"
#include "keytrig/app/NativePath.h"

namespace keytrig::app {

namespace {
constexpr const char* kKey = "Settings/LastFolder";
}  // namespace

LastFolderSetting::LastFolderSetting(QString organization, QString application)
    : organization_(std::move(organization)), application_(std::move(application)) {}

QString LastFolderSetting::Folder() const {
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, organization_,
                          application_);
    const QVariant entry = store.value(QString::fromLatin1(kKey));
    const QString folder = entry.typeId() == QMetaType::QByteArray
                               ? PathFromNativeBytes(entry.toByteArray())
                               : entry.toString();
    // With an error code the test reports failure instead of throwing, so a folder that cannot be
    // examined falls back to the home folder like a missing one.
    std::error_code error;
    if (QDir::isAbsolutePath(folder) &&
        std::filesystem::is_directory(ToFileSystemPath(folder), error)) {
        return folder;
    }
    return QDir::homePath();
}

void LastFolderSetting::RememberFolderOf(const QString& filePath) const {
    const QString clean = QDir::cleanPath(filePath);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return;
    }
    // For "/a" the slash is at 0 and left(0) would be empty, so the root is spelled out; "/home/a"
    // gives "/home".
    const QString folder = slash == 0 ? QStringLiteral("/") : clean.left(slash);
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, organization_, application_);
    // A name that is not UTF-8 is kept as its bytes, as the recent-file list keeps it.
    const QByteArray bytes = NativeBytesOfPath(folder);
    if (QString::fromUtf8(bytes) == folder) {
        store.setValue(QString::fromLatin1(kKey), folder);
    } else {
        store.setValue(QString::fromLatin1(kKey), bytes);
    }
    // Writes now, so that the status below tells how this write went.
    store.sync();
    if (store.status() != QSettings::NoError) {
        // The dialogs start in the home folder next time; nothing else is lost.
        std::fprintf(stderr, "Keytrig: cannot write the settings to %s\n",
                     qPrintable(store.fileName()));
    }
}

}  // namespace keytrig::app
