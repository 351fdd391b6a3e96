/*
 * Moves key settings between preset files and the live model through one static buffer. A load
 * reads the file first, checks the length and only then rewrites the model inside
 * EditWithEngineCleared; a save encodes the model inside ReadWithEngineCleared and writes the file
 * afterwards. The slow file work thus stays outside the time the engine is held. LoadPresetFile
 * and SavePresetFile hold fileBufferLock from start to end, because the bytes they pass on are
 * views of the shared buffer.
 */
#include "keytrig/io/PresetFile.h"

#include <mutex>

#include "keytrig/io/AtomicFileWrite.h"
#include "keytrig/io/RegularFile.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/ModelEdit.h"
#include "keytrig/model/NumberText.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::model {

namespace {

std::string Quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

// One file's bytes, and one more to tell a longer file. Static like the model itself, so a
// load or save costs no allocation; the lock keeps two callers apart.
std::mutex fileBufferLock;
std::uint8_t fileBuffer[kPresetBytes + 1];

// The sequencer expects startStep <= currentStep <= endStep; only keys outside start over.
void BringCurrentStepsIntoRange() {
    // These are the bounds just decoded, so this has to run after DecodeIntoLiveModel and inside
    // the same edit. With steps 4 to 12, a key at 12 keeps its place and one at 13 starts over.
    const int32_t startStep = patternSettings.startStep;
    const int32_t endStep = patternSettings.endStep;
    for (KeySetting& key : keySettings) {
        const int32_t step = key.currentStep;
        if (step < startStep || step > endStep) {
            ResetKeyCounters(key);
        }
    }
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

Result<PresetFileDone> LoadPresetBytes(std::span<const std::uint8_t> bytes,
                                       const std::filesystem::path& fileName,
                                       const std::function<void()>& syncMenuChecks) {
    // Emptiness is tested before the length, or 0 bytes would end as a format failure.
    if (bytes.empty()) {
        return PresetFileDone{"The preset file " + Quoted(fileName) +
                                  " is empty; the key settings were left as they were.",
                              true};
    }
    // Only input that is too short is refused. Of longer input the first kPresetBytes are decoded
    // and the rest is ignored.
    if (bytes.size() < kPresetBytes) {
        return Result<PresetFileDone>::Failure(
            "The file " + Quoted(fileName) + " has an unexpected format: it is " +
            WithThousands(bytes.size()) + " bytes long, a preset file " +
            WithThousands(kPresetBytes) + " bytes. The key settings were left as they were.");
    }
    EditWithEngineCleared(
        [&] {
            DecodeIntoLiveModel(bytes.first<kPresetBytes>());
            BringCurrentStepsIntoRange();
        },
        syncMenuChecks);
    return PresetFileDone{"Loaded the key settings from " + Quoted(fileName) + "."};
}

Result<PresetFileDone> LoadPresetFile(const std::filesystem::path& path,
                                      const std::function<void()>& syncMenuChecks) {
    // Still held while syncMenuChecks runs: a load or save from that callback would lock the same
    // mutex twice on one thread.
    std::lock_guard<std::mutex> buffer(fileBufferLock);
    const Result<std::size_t> size = ReadPresetFileStart(path, fileBuffer);
    if (!size) {
        return Result<PresetFileDone>::Failure("Cannot open the preset file " + Quoted(path) +
                                               ": " + size.error() +
                                               ". The key settings were left as they were.");
    }
    return LoadPresetBytes({fileBuffer, *size}, path, syncMenuChecks);
}

Result<PresetFileDone> SavePresetFile(const std::filesystem::path& path, FifoReader fifo) {
    std::lock_guard<std::mutex> buffer(fileBufferLock);
    // Leaves out the buffer's extra byte, so exactly kPresetBytes are encoded and written.
    const PresetBytes bytes(fileBuffer, kPresetBytes);
    ReadWithEngineCleared([&] { EncodeLiveModel(bytes); });
    if (Outcome written = AtomicFileWrite(path, bytes, fifo); !written) {
        return Result<PresetFileDone>::Failure("Cannot save the preset file " + Quoted(path) +
                                               ": " + written.error() +
                                               ". A file already there was left as it was.");
    }
    return PresetFileDone{"Saved the key settings to " + Quoted(path) + "."};
}

}  // namespace keytrig::model
