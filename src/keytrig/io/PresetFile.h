#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "keytrig/io/AtomicFileWrite.h"
#include "keytrig/model/PresetImage.h"
#include "keytrig/model/Result.h"

namespace keytrig::engine {
class Engine;
}
namespace keytrig::model {
struct Model;
}

namespace keytrig::io {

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
model::Result<std::size_t> ReadPresetFileStart(const std::filesystem::path& path,
                                               std::span<std::uint8_t> into);

// Reads a whole preset file, checks it and only then puts it into the engine's model
// (Engine::LoadPreset): playing keys go on playing; a key whose currentStep lies outside
// the step range read starts over at startStep. syncMenuChecks (may be empty) runs after
// the rewrite and before engineActive gets its earlier value back; it must not load or
// save a preset. On any failure nothing changes.
model::Result<PresetFileDone> LoadPresetFile(engine::Engine& engine,
                                             const std::filesystem::path& path,
                                             const std::function<void()>& syncMenuChecks);

// LoadPresetFile for bytes already read; fileName only appears in the message.
model::Result<PresetFileDone> LoadPresetBytes(engine::Engine& engine,
                                              std::span<const std::uint8_t> bytes,
                                              const std::filesystem::path& fileName,
                                              const std::function<void()>& syncMenuChecks);
// The same into a model that no engine plays.
model::Result<PresetFileDone> LoadPresetBytes(model::Model& model,
                                              std::span<const std::uint8_t> bytes,
                                              const std::filesystem::path& fileName);

// Writes the stored fields of the engine's model to path, replacing the file there only
// once the whole new file is on disk (a FIFO or character device is written into, as
// AtomicFileWriter says). The model is not changed.
model::Result<PresetFileDone> SavePresetFile(engine::Engine& engine,
                                             const std::filesystem::path& path,
                                             FifoReader fifo = FifoReader::WaitForOne);
// The same for a preset image.
model::Result<PresetFileDone> SavePresetFile(const model::PresetImage& image,
                                             const std::filesystem::path& path,
                                             FifoReader fifo = FifoReader::WaitForOne);

}  // namespace keytrig::io
