/*
 * Keeps a short list of file names in memory and mirrors it in a QSettings group. ReadList
 * replaces the list in memory with the stored one, so it belongs before the first Add or Remove,
 * whose WriteList rewrites the whole group. Paths are made absolute and cleaned before they are
 * compared, so that one file written in two ways takes one place.
 */
#include "keytrig/app/RecentFileList.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <cstdio>

#include "keytrig/app/NativePath.h"

namespace keytrig::app {

namespace {
constexpr const char* kSection = "Recent File List";

// Works on the text of the path: "/a/b/../c" becomes "/a/c", a relative name is taken from the
// current directory, and symbolic links are not resolved.
QString Absolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString EntryKey(int index) {
    return QStringLiteral("File%1").arg(index + 1);
}
}  // namespace

RecentFileList::RecentFileList(QString organization, QString application)
    : organization_(std::move(organization)), application_(std::move(application)) {}

void RecentFileList::ReadList() {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, organization_, application_);
    store.beginGroup(QString::fromLatin1(kSection));
    files_.clear();
    for (int i = 0; i < kSize; ++i) {
        const QVariant entry = store.value(EntryKey(i));
        // WriteList stores a name that is not UTF-8 as a byte array, so the type of the entry
        // tells how to decode it.
        const QString path = entry.typeId() == QMetaType::QByteArray
                                 ? PathFromNativeBytes(entry.toByteArray())
                                 : entry.toString();
        // A missing entry reads as an empty string, which is not absolute, so gaps in the
        // numbering are skipped.
        if (QDir::isAbsolutePath(path) && !files_.contains(QDir::cleanPath(path))) {
            files_.append(QDir::cleanPath(path));
        }
    }
}

void RecentFileList::Add(const QString& path) {
    const QString absolute = Absolute(path);
    // Removing before prepending moves a known file to the top instead of listing it twice.
    files_.removeAll(absolute);
    files_.prepend(absolute);
    while (files_.size() > kSize) {
        files_.removeLast();
    }
    WriteList();
}

void RecentFileList::Remove(const QString& path) {
    if (files_.removeAll(Absolute(path)) > 0) {
        WriteList();
    }
}

void RecentFileList::WriteList() const {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, organization_, application_);
    // Clears the group first; otherwise a list shrunk from four names to three would leave the old
    // File4 behind.
    store.remove(QString::fromLatin1(kSection));
    store.beginGroup(QString::fromLatin1(kSection));
    for (int i = 0; i < files_.size(); ++i) {
        // A name that is not UTF-8 is kept as its bytes; the others stay plain text.
        const QByteArray bytes = NativeBytesOfPath(files_[i]);
        // Decoding replaces invalid bytes with U+FFFD, so a name holding escaped bytes does not
        // compare equal and takes the other branch.
        if (QString::fromUtf8(bytes) == files_[i]) {
            store.setValue(EntryKey(i), files_[i]);
        } else {
            store.setValue(EntryKey(i), bytes);
        }
    }
    store.endGroup();
    // Writes the changes out now, so that status() below reflects the result of the write.
    store.sync();
    if (store.status() != QSettings::NoError) {
        // The list is a convenience: the program goes on without it.
        std::fprintf(stderr, "Keytrig: cannot write the recent-file list to %s\n",
                     qPrintable(store.fileName()));
    }
}

}  // namespace keytrig::app
