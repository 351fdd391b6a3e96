#pragma once

#include <QString>
#include <filesystem>

#include "keytrig/io/PresetFile.h"

namespace keytrig::engine {
class Engine;
}

namespace keytrig::app {

// The direction of one Serialize and the file it reads or writes.
class CArchive {
  public:
    enum class Mode { Load, Store };

    CArchive(std::filesystem::path path, Mode mode) : path_(std::move(path)), mode_(mode) {}

    bool IsStoring() const { return mode_ == Mode::Store; }
    const std::filesystem::path& FilePath() const { return path_; }

  private:
    std::filesystem::path path_;
    Mode mode_;
};

// The one document. The model is the engine's; the document adds its file name and title,
// and reads and writes the model as a preset file. Whether it holds unsaved edits is the
// edit history's to tell.
class CKeytrigDoc {
  public:
    explicit CKeytrigDoc(engine::Engine& engine) : engine_(engine) {}

    // File New: the defaults with the engine held, then the menu check marks.
    bool OnNewDocument();
    // Reads the file into the model; on success (an empty file too: nothing changes, yet the
    // document is the file) the document takes its name. The check marks follow the model
    // whatever the outcome.
    model::Result<io::PresetFileDone> OnOpenDocument(const QString& path);
    // Writes the model to the file; on success the document takes its name. The model does
    // not change; the check marks are brought in line all the same.
    model::Result<io::PresetFileDone> OnSaveDocument(const QString& path);
    // One read or write of the whole preset file, as the archive says.
    model::Result<io::PresetFileDone> Serialize(const CArchive& archive);

    // No file: the title "Untitled", or an example's name with " (example)" after it.
    void SetUntitled(const QString& exampleName = {});
    // The absolute file name, and the title becomes the name without its folder.
    void SetPathName(const QString& path);

    const QString& Title() const { return title_; }
    const QString& PathName() const { return pathName_; }
    // What Save As proposes without a folder and extension for a document without a file:
    // "Untitled", or the example's name.
    const QString& UntitledName() const { return untitledName_; }

  private:
    engine::Engine& engine_;
    QString title_;
    QString pathName_;  // empty for a document without a file
    QString untitledName_;
};

// The title of a document that has no file.
inline constexpr const char* kUntitledTitle = "Untitled";

// A file name as the operating system takes it.
std::filesystem::path ToFileSystemPath(const QString& path);

}  // namespace keytrig::app
