#pragma once

#include <QString>
#include <QStringList>

namespace keytrig::app {

// The preset files most recently opened or saved, most recent first, kept in the per-user
// settings store of the organisation and application named at construction, under
// "Recent File List" as File1 .. File4. Each change is written back at once.
class RecentFileList {
  public:
    static constexpr int kSize = 4;

    RecentFileList(QString organization, QString application);

    // Reads the list from the store; entries that are not absolute file names, and
    // repeated ones, are left out.
    void ReadList();
    // Puts the file at the top, once.
    void Add(const QString& path);
    void Remove(const QString& path);

    const QStringList& Files() const { return files_; }

  private:
    void WriteList() const;

    QString organization_;
    QString application_;
    QStringList files_;
};

}  // namespace keytrig::app
