/*
 * Moves the key settings between preset files and the live model. A load reads the file into the
 * shared fileBuffer and passes it to LoadPresetBytes, which checks the length before it touches
 * the model; a save encodes the model into the same buffer and gives that to AtomicFileWrite. Both
 * keep fileBufferLock until they return, and a load takes engineLock inside it, so code holding
 * engineLock must not call in here.
 */
#include "PresetFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

#include "AtomicFileWrite.h"
#include "EngineState.h"
#include "KeySettings.h"
#include "NumberText.h"
#include "PresetImage.h"

namespace {

std::string ErrnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

std::string Quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

// One file's bytes, and one more to tell a longer file. Static like the model itself, so a
// load or save costs no allocation; the lock keeps two callers apart.
std::mutex fileBufferLock;
std::uint8_t fileBuffer[kPresetBytes + 1];

// The sequencer expects startStep <= currentStep <= endStep; only keys outside start over.
void BringCurrentStepsIntoRange() {
    const int32_t startStep = patternSettings.startStep;
    const int32_t endStep = patternSettings.endStep;
    for (KeySetting& key : keySettings) {
        const int32_t step = key.currentStep;
        // With steps 4 to 11, a key at 12 is reset and one at 11 plays on. Should startStep exceed
        // endStep, no step fits and every key is reset.
        if (step < startStep || step > endStep) {
            ResetKeyCounters(key);
        }
    }
}

}  // namespace

Result<std::size_t> ReadPresetFileStart(const std::filesystem::path& path,
                                        std::span<std::uint8_t> into) {
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return Result<std::size_t>::Failure(ErrnoText(errno));
    }
    struct stat status;
    std::string refused;
    // The open descriptor is examined, not the path, so the file checked is the one read even if
    // the path is replaced meanwhile.
    if (fstat(fd, &status) != 0) {
        refused = ErrnoText(errno);
    } else if (S_ISDIR(status.st_mode)) {
        // Opening a directory for reading succeeds, so it has to be turned away here.
        refused = ErrnoText(EISDIR);
    } else if (!S_ISREG(status.st_mode)) {
        refused = "not a regular file";
    }
    if (!refused.empty()) {
        close(fd);
        return Result<std::size_t>::Failure(refused);
    }
    std::size_t size = 0;
    // read may return fewer bytes than asked for, so this goes on until the span is full or the
    // file ends.
    while (size < into.size()) {
        const ssize_t got = read(fd, into.data() + size, into.size() - size);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Kept before close, which may overwrite errno.
            const int error = errno;
            close(fd);
            return Result<std::size_t>::Failure(ErrnoText(error));
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    close(fd);
    return size;
}

PresetLoadResult LoadPresetBytes(std::span<const std::uint8_t> bytes,
                                 const std::filesystem::path& fileName,
                                 const std::function<void()>& syncMenuChecks) {
    if (bytes.empty()) {
        return {PresetLoadStatus::EmptyFileAccepted,
                "The preset file " + Quoted(fileName) +
                    " is empty; the key settings were left as they were."};
    }
    // Only a short input is refused; from a longer one the first kPresetBytes are decoded and the
    // rest is ignored.
    if (bytes.size() < kPresetBytes) {
        return {PresetLoadStatus::UnexpectedFormat,
                "The file " + Quoted(fileName) + " has an unexpected format: it is " +
                    WithThousands(bytes.size()) + " bytes long, a preset file " +
                    WithThousands(kPresetBytes) +
                    " bytes. The key settings were left as they were."};
    }
    {
        // Outlives the inner block, so the engine is still held when syncMenuChecks runs without
        // engineLock.
        EngineFlagHold hold;
        {
            std::lock_guard<std::mutex> lock(engineLock);
            // first needs at least kPresetBytes bytes, which the length check above ensures. The
            // steps are checked afterwards because they are compared with the range just decoded.
            DecodeIntoLiveModel(bytes.first<kPresetBytes>());
            BringCurrentStepsIntoRange();
        }
        if (syncMenuChecks) {
            syncMenuChecks();
        }
    }
    return {PresetLoadStatus::Loaded, "Loaded the key settings from " + Quoted(fileName) + "."};
}

PresetLoadResult LoadPresetFile(const std::filesystem::path& path,
                                const std::function<void()>& syncMenuChecks) {
    // Still held while syncMenuChecks runs. The mutex is not recursive, so a callback that loads
    // or saves a file would lock it twice.
    std::lock_guard<std::mutex> buffer(fileBufferLock);
    const Result<std::size_t> size = ReadPresetFileStart(path, fileBuffer);
    if (!size) {
        return {PresetLoadStatus::CannotOpen, "Cannot open the preset file " + Quoted(path) + ": " +
                                                  size.error() +
                                                  ". The key settings were left as they were."};
    }
    return LoadPresetBytes({fileBuffer, *size}, path, syncMenuChecks);
}

PresetSaveResult SavePresetFile(const std::filesystem::path& path) {
    std::lock_guard<std::mutex> buffer(fileBufferLock);
    // A view of fileBuffer without its extra byte, so exactly kPresetBytes are written; the buffer
    // lock must last until the write is done.
    const PresetBytes bytes(fileBuffer, kPresetBytes);
    {
        // Ends before the disk is touched, so a slow write does not keep the engine held.
        EngineFlagHold hold;
        EncodeLiveModel(bytes);
    }
    if (const std::error_code error = AtomicFileWrite(path, bytes)) {
        return {false, "Cannot save the preset file " + Quoted(path) + ": " + error.message() +
                           ". A file already there was left as it was."};
    }
    return {true, "Saved the key settings to " + Quoted(path) + "."};
}
