/*
 * Carries File New, Open and Save over to the engine's model and keeps the path and title that go
 * with it. Opening and saving both pass through Serialize, which takes its direction from the
 * archive. Only a successful result gives the document the new path; after a failure the old name
 * and title stand.
 */
#include "keytrig/app/KeytrigDoc.h"

#include <QFile>
#include <QFileInfo>

#include "keytrig/app/MainFrame.h"
#include "keytrig/app/NativePath.h"
#include "keytrig/engine/Engine.h"

namespace keytrig::app {

using namespace model;
using namespace engine;
using namespace io;
using namespace resources;

std::filesystem::path ToFileSystemPath(const QString& path) {
    return std::filesystem::path(NativeBytesOfPath(path).toStdString());
}

bool CKeytrigDoc::OnNewDocument() {
    engine_.NewDocument([] { SyncMenuChecks(); });
    return true;
}

Result<PresetFileDone> CKeytrigDoc::Serialize(const CArchive& archive) {
    if (archive.IsStoring()) {
        // A FIFO that nothing reads would freeze the window: refuse it.
        return SavePresetFile(engine_, archive.FilePath(), FifoReader::RequireOne);
    }
    return LoadPresetFile(engine_, archive.FilePath(), [] { SyncMenuChecks(); });
}

Result<PresetFileDone> CKeytrigDoc::OnOpenDocument(const QString& path) {
    Result<PresetFileDone> result =
        Serialize(CArchive(ToFileSystemPath(path), CArchive::Mode::Load));
    if (!result || result->emptyFile) {
        SyncMenuChecks();  // a completed read has brought them in line already
    }
    if (result) {
        SetPathName(path);
    }
    return result;
}

Result<PresetFileDone> CKeytrigDoc::OnSaveDocument(const QString& path) {
    Result<PresetFileDone> result =
        Serialize(CArchive(ToFileSystemPath(path), CArchive::Mode::Store));
    SyncMenuChecks();
    if (result) {
        SetPathName(path);
    }
    return result;
}

void CKeytrigDoc::SetUntitled(const QString& exampleName) {
    // For the example "Waltz" the title becomes "Waltz (example)" while UntitledName stays
    // "Waltz", so the suffix never gets into a proposed file name.
    untitledName_ = exampleName.isEmpty() ? QString::fromLatin1(kUntitledTitle) : exampleName;
    title_ = exampleName.isEmpty() ? untitledName_ : exampleName + QStringLiteral(" (example)");
    pathName_.clear();
}

void CKeytrigDoc::SetPathName(const QString& path) {
    const QFileInfo file(path);
    // Made absolute at once, so a later change of the working directory cannot make the document
    // point to another file.
    pathName_ = file.absoluteFilePath();
    title_ = DisplayPath(file.fileName());
}

}  // namespace keytrig::app
