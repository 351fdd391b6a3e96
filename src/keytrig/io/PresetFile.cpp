/*
 * Loads key settings from preset files or from bytes already in memory, saves them, and words each
 * outcome for the user. A load checks the byte count before it decodes into an engine or a plain
 * model, so a refusal leaves the settings alone. A save encodes the whole preset into memory first
 * and then hands the bytes to the atomic writer.
 */
#include "keytrig/io/PresetFile.h"

#include <vector>

#include "keytrig/engine/Engine.h"
#include "keytrig/io/RegularFile.h"
#include "keytrig/model/Model.h"
#include "keytrig/model/NumberText.h"

namespace keytrig::io {

using namespace model;

namespace {

std::string Quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

// Whether the bytes read are a preset: a failure, or the message of an empty file, or none
// for a whole preset, which the caller then applies.
Result<PresetFileDone> CheckPresetBytes(std::span<const std::uint8_t> bytes,
                                        const std::filesystem::path& fileName) {
    // This has to come before the length test, which would also catch 0 bytes and turn them into a
    // failure. The result counts as a success, so callers must look at emptyFile before they
    // decode.
    if (bytes.empty()) {
        return PresetFileDone{"The preset file " + Quoted(fileName) +
                                  " is empty; the key settings were left as they were.",
                              true};
    }
    // Too few bytes are refused; beyond kPresetBytes the length is not judged here, and the
    // callers decode the first kPresetBytes bytes.
    if (bytes.size() < kPresetBytes) {
        return Result<PresetFileDone>::Failure(
            "The file " + Quoted(fileName) + " has an unexpected format: it is " +
            WithThousands(bytes.size()) + " bytes long, a preset file " +
            WithThousands(kPresetBytes) + " bytes. The key settings were left as they were.");
    }
    return PresetFileDone{"Loaded the key settings from " + Quoted(fileName) + "."};
}

Result<PresetFileDone> WritePresetBytes(std::span<const std::uint8_t> bytes,
                                        const std::filesystem::path& path, FifoReader fifo) {
    // The writer gives the bare reason, so the action and the file's name are put around it here.
    if (Outcome written = AtomicFileWrite(path, bytes, fifo); !written) {
        return Result<PresetFileDone>::Failure("Cannot save the preset file " + Quoted(path) +
                                               ": " + written.error() +
                                               ". A file already there was left as it was.");
    }
    return PresetFileDone{"Saved the key settings to " + Quoted(path) + "."};
}

}  // namespace

Result<std::size_t> ReadPresetFileStart(const std::filesystem::path& path,
                                        std::span<std::uint8_t> into) {
    Result<RegularFile> file = RegularFile::OpenForReading(path);
    if (!file) {
        return Result<std::size_t>::Failure(file.error());
    }
    return file->Read(into);
}

Result<PresetFileDone> LoadPresetBytes(engine::Engine& engine, std::span<const std::uint8_t> bytes,
                                       const std::filesystem::path& fileName,
                                       const std::function<void()>& syncMenuChecks) {
    Result<PresetFileDone> checked = CheckPresetBytes(bytes, fileName);
    // Both tests are needed: first<kPresetBytes>() requires that many bytes, and an accepted empty
    // file has none.
    if (checked && !checked->emptyFile) {
        engine.LoadPreset(bytes.first<kPresetBytes>(), syncMenuChecks);
    }
    return checked;
}

Result<PresetFileDone> LoadPresetBytes(Model& model, std::span<const std::uint8_t> bytes,
                                       const std::filesystem::path& fileName) {
    Result<PresetFileDone> checked = CheckPresetBytes(bytes, fileName);
    // The same guard as for the engine, but the bytes are decoded straight into the model, with no
    // menu callback.
    if (checked && !checked->emptyFile) {
        DecodeIntoModel(bytes.first<kPresetBytes>(), model);
    }
    return checked;
}

Result<PresetFileDone> LoadPresetFile(engine::Engine& engine, const std::filesystem::path& path,
                                      const std::function<void()>& syncMenuChecks) {
    // One byte more than a preset tells a longer file.
    std::vector<std::uint8_t> buffer(kPresetBytes + 1);
    const Result<std::size_t> size = ReadPresetFileStart(path, buffer);
    if (!size) {
        return Result<PresetFileDone>::Failure("Cannot open the preset file " + Quoted(path) +
                                               ": " + size.error() +
                                               ". The key settings were left as they were.");
    }
    // The span covers just the bytes read. Passing the whole buffer would let a 10-byte file,
    // padded with the vector's zeros, pass the length check.
    return LoadPresetBytes(engine, {buffer.data(), *size}, path, syncMenuChecks);
}

Result<PresetFileDone> SavePresetFile(engine::Engine& engine, const std::filesystem::path& path,
                                      FifoReader fifo) {
    std::vector<std::uint8_t> buffer(kPresetBytes);
    // The engine is finished with before any file work starts, so a slow disk or a FIFO waiting
    // for its reader does not hold up this call.
    engine.SavePreset(PresetBytes(buffer.data(), kPresetBytes));
    return WritePresetBytes(buffer, path, fifo);
}

Result<PresetFileDone> SavePresetFile(const PresetImage& image, const std::filesystem::path& path,
                                      FifoReader fifo) {
    std::vector<std::uint8_t> buffer(kPresetBytes);
    // The image is encoded into a buffer of exactly one preset, so the file written has the length
    // that a load expects.
    EncodePreset(image, PresetBytes(buffer.data(), kPresetBytes));
    return WritePresetBytes(buffer, path, fifo);
}

}  // namespace keytrig::io
