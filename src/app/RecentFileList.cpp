/*
 * Keeps a list of file paths, newest first, in memory and in the user's settings store. ReadList
 * replaces the memory copy with the stored one, while Add and Remove change the memory copy and
 * write it back whole.
 */
#include "RecentFileList.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <cstdio>

namespace {
constexpr const char* kSection = "Recent File List";

// Gives each path one spelling, so that plain text comparison finds duplicates. Symbolic links are
// not resolved, so a link and its target count as two files.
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
        const QString path = store.value(EntryKey(i)).toString();
        // A missing key reads as an empty string, which is not absolute, so gaps are skipped along
        // with relative paths and duplicates.
        if (QDir::isAbsolutePath(path) && !files_.contains(QDir::cleanPath(path))) {
            files_.append(QDir::cleanPath(path));
        }
    }
}

void RecentFileList::Add(const QString& path) {
    const QString absolute = Absolute(path);
    // Removing first moves a known file to the front: adding B to A, B, C gives B, A, C.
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
    // Clears the old keys first. Otherwise, going from four files to three would leave File4
    // behind.
    store.remove(QString::fromLatin1(kSection));
    store.beginGroup(QString::fromLatin1(kSection));
    for (int i = 0; i < files_.size(); ++i) {
        store.setValue(EntryKey(i), files_[i]);
    }
    store.endGroup();
    store.sync();
    if (store.status() != QSettings::NoError) {
        // The list is a convenience: the program goes on without it.
        std::fprintf(stderr, "Keytrig: cannot write the recent-file list to %s\n",
                     qPrintable(store.fileName()));
    }
}
