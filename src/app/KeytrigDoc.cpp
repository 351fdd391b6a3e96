/*
 * Resets, loads and saves the model for the document, which itself keeps a path and a title.
 * Opening and saving both pass through Serialize, where the archive's mode picks the direction,
 * and the outcome comes back as a status with a message. The new path is taken over only when that
 * result is accepted, so a failed open or save leaves the document under its former name.
 */
#include "KeytrigDoc.h"

#include <QFile>
#include <QFileInfo>

#include "MainFrame.h"
#include "NativePath.h"
#include "NewDocument.h"
#include "PresetFile.h"
#include "SentValueMemory.h"

namespace keytrig::app {

using namespace model;
using namespace engine;
using namespace resources;

namespace {
QString MessageText(const std::string& message) {
    return QString::fromLocal8Bit(message.data(), static_cast<qsizetype>(message.size()));
}

DocumentFileResult::Status StatusOf(PresetLoadStatus status) {
    // Both load errors leave the switch and end as Failed, as would a status that has no case
    // here. The message still tells them apart.
    switch (status) {
        case PresetLoadStatus::Loaded:
            return DocumentFileResult::Status::Done;
        case PresetLoadStatus::EmptyFileAccepted:
            return DocumentFileResult::Status::EmptyFileAccepted;
        case PresetLoadStatus::CannotOpen:
        case PresetLoadStatus::UnexpectedFormat:
            break;
    }
    return DocumentFileResult::Status::Failed;
}
}  // namespace

std::filesystem::path ToFileSystemPath(const QString& path) {
    return std::filesystem::path(NativeBytesOfPath(path).toStdString());
}

bool CKeytrigDoc::OnNewDocument() {
    ApplyNewDocumentDefaults([] { SyncMenuChecks(); });
    // Comes after the defaults are in place, so values sent for the old settings do not count as
    // already sent for the new ones.
    ForgetSentValues();
    return true;
}

DocumentFileResult CKeytrigDoc::Serialize(const CArchive& archive) {
    if (archive.IsStoring()) {
        // A FIFO that nothing reads would freeze the window: refuse it.
        const PresetSaveResult saved = SavePresetFile(archive.FilePath(), FifoReader::RequireOne);
        // Saving knows just two outcomes; EmptyFileAccepted can come only from a load.
        return {saved.saved ? DocumentFileResult::Status::Done : DocumentFileResult::Status::Failed,
                MessageText(saved.message)};
    }
    const PresetLoadResult loaded = LoadPresetFile(archive.FilePath(), [] { SyncMenuChecks(); });
    ForgetSentValues();  // whatever the outcome: sending everything again is always safe
    return {StatusOf(loaded.status), MessageText(loaded.message)};
}

DocumentFileResult CKeytrigDoc::OnOpenDocument(const QString& path) {
    const DocumentFileResult result =
        Serialize(CArchive(ToFileSystemPath(path), CArchive::Mode::Load));
    // This covers a failed load and also an accepted empty file, because neither has the status
    // Done.
    if (result.status != DocumentFileResult::Status::Done) {
        SyncMenuChecks();  // a completed read has brought them in line already
    }
    if (result.Accepted()) {
        SetPathName(path);
    }
    return result;
}

DocumentFileResult CKeytrigDoc::OnSaveDocument(const QString& path) {
    const DocumentFileResult result =
        Serialize(CArchive(ToFileSystemPath(path), CArchive::Mode::Store));
    // Runs after a failed save too, unlike the path change below.
    SyncMenuChecks();
    if (result.Accepted()) {
        SetPathName(path);
    }
    return result;
}

void CKeytrigDoc::SetUntitled() {
    title_ = QString::fromLatin1(kUntitledTitle);
    pathName_.clear();
}

void CKeytrigDoc::SetPathName(const QString& path) {
    const QFileInfo file(path);
    // Made absolute so that the path keeps its meaning if the working directory changes. In
    // /home/u, "sets/kit" is kept as "/home/u/sets/kit", and the title is made from "kit" alone.
    pathName_ = file.absoluteFilePath();
    title_ = DisplayPath(file.fileName());
}

}  // namespace keytrig::app
