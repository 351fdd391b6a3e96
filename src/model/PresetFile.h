#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "AtomicFileWrite.h"
#include "Result.h"

namespace keytrig::model {

enum class PresetLoadStatus {
    Loaded,
    EmptyFileAccepted,  // 0 bytes: nothing read, nothing changed
    CannotOpen,
    UnexpectedFormat,
};

struct PresetLoadResult {
    PresetLoadStatus status;
    std::string message;  // for the user; names the file

    bool Accepted() const {
        return status == PresetLoadStatus::Loaded || status == PresetLoadStatus::EmptyFileAccepted;
    }
};

struct PresetSaveResult {
    bool saved;
    std::string message;  // for the user; names the file
};

// The one reader of preset files: at most into.size() bytes from the start of the file,
// and how many there were. Anything but a regular file is refused before a byte is read (a
// FIFO or a device could block for good or never end); the failure is the reason alone,
// for example "No such file or directory" or "not a regular file".
Result<std::size_t> ReadPresetFileStart(const std::filesystem::path& path,
                                        std::span<std::uint8_t> into);

// Reads a whole preset file, checks it and only then puts it into the live model, with
// the engine held by clearing engineActive and engineLock taken around the rewrite.
// Playing keys go on playing; a key whose currentStep lies outside the step range read
// starts over at startStep. syncMenuChecks (may be empty) runs after the lock is released
// and before engineActive gets its earlier value back; it must not load or save a preset.
// On any failure nothing changes.
PresetLoadResult LoadPresetFile(const std::filesystem::path& path,
                                const std::function<void()>& syncMenuChecks);

// LoadPresetFile for bytes already read; fileName only appears in the message.
PresetLoadResult LoadPresetBytes(std::span<const std::uint8_t> bytes,
                                 const std::filesystem::path& fileName,
                                 const std::function<void()>& syncMenuChecks);

// Writes the stored fields of the live model to path, replacing the file there only once
// the whole new file is on disk (a FIFO or character device is written into, as
// AtomicFileWriter says). The model is not changed.
PresetSaveResult SavePresetFile(const std::filesystem::path& path,
                                FifoReader fifo = FifoReader::WaitForOne);

}  // namespace keytrig::model
