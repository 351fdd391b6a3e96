#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "keytrig/io/AtomicFileWrite.h"
#include "keytrig/model/Result.h"

namespace keytrig::model {

// A load or save that went through, and the message for the user, which names the file. A
// failure is the Result's error and leaves the model (or the file already there) as it was.
struct PresetFileDone {
    std::string message;
    bool emptyFile = false;  // a load of 0 bytes: accepted, yet nothing read, nothing changed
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
Result<PresetFileDone> LoadPresetFile(const std::filesystem::path& path,
                                      const std::function<void()>& syncMenuChecks);

// LoadPresetFile for bytes already read; fileName only appears in the message.
Result<PresetFileDone> LoadPresetBytes(std::span<const std::uint8_t> bytes,
                                       const std::filesystem::path& fileName,
                                       const std::function<void()>& syncMenuChecks);

// Writes the stored fields of the live model to path, replacing the file there only once
// the whole new file is on disk (a FIFO or character device is written into, as
// AtomicFileWriter says). The model is not changed.
Result<PresetFileDone> SavePresetFile(const std::filesystem::path& path,
                                      FifoReader fifo = FifoReader::WaitForOne);

}  // namespace keytrig::model
