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
#include "PresetImage.h"

namespace {

std::string Quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

// 591484 -> "591,484"
std::string WithThousands(std::size_t number) {
    std::string digits = std::to_string(number);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

// One file's bytes, and one more to tell a longer file. Static like the model itself, so a
// load or save costs no allocation; the lock keeps two callers apart.
std::mutex fileBufferLock;
std::uint8_t fileBuffer[kPresetBytes + 1];

// Reads at most sizeof fileBuffer bytes into fileBuffer. Only a regular file: a FIFO or a
// device could block the user interface for good or never end.
std::error_code ReadIntoFileBuffer(const std::filesystem::path& path, std::size_t& size) {
    size = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return {errno, std::generic_category()};
    }
    struct stat status;
    int refused = 0;
    if (fstat(fd, &status) != 0) {
        refused = errno;
    } else if (!S_ISREG(status.st_mode)) {
        refused = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    }
    if (refused != 0) {
        close(fd);
        return {refused, std::generic_category()};
    }
    std::error_code error;
    while (size < sizeof fileBuffer) {
        const ssize_t got = read(fd, fileBuffer + size, sizeof fileBuffer - size);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error.assign(errno, std::generic_category());
            break;
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    close(fd);
    return error;
}

// The sequencer expects startStep <= currentStep <= endStep; only keys outside start over.
void BringCurrentStepsIntoRange() {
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

PresetLoadResult LoadPresetBytes(std::span<const std::uint8_t> bytes,
                                 const std::filesystem::path& fileName,
                                 const std::function<void()>& syncMenuChecks) {
    if (bytes.empty()) {
        return {PresetLoadStatus::EmptyFileAccepted,
                "The preset file " + Quoted(fileName) +
                    " is empty; the key settings were left as they were."};
    }
    if (bytes.size() < kPresetBytes) {
        return {PresetLoadStatus::UnexpectedFormat,
                "The file " + Quoted(fileName) + " has an unexpected format: it is " +
                    WithThousands(bytes.size()) + " bytes long, a preset file " +
                    WithThousands(kPresetBytes) +
                    " bytes. The key settings were left as they were."};
    }
    {
        EngineFlagHold hold;
        {
            std::lock_guard<std::mutex> lock(engineLock);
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
    std::lock_guard<std::mutex> buffer(fileBufferLock);
    std::size_t size = 0;
    if (const std::error_code error = ReadIntoFileBuffer(path, size)) {
        return {PresetLoadStatus::CannotOpen, "Cannot open the preset file " + Quoted(path) + ": " +
                                                  error.message() +
                                                  ". The key settings were left as they were."};
    }
    return LoadPresetBytes({fileBuffer, size}, path, syncMenuChecks);
}

PresetSaveResult SavePresetFile(const std::filesystem::path& path) {
    std::lock_guard<std::mutex> buffer(fileBufferLock);
    const PresetBytes bytes(fileBuffer, kPresetBytes);
    {
        EngineFlagHold hold;
        EncodeLiveModel(bytes);
    }
    if (const std::error_code error = AtomicFileWrite(path, bytes)) {
        return {false, "Cannot save the preset file " + Quoted(path) + ": " + error.message() +
                           ". A file already there was left as it was."};
    }
    return {true, "Saved the key settings to " + Quoted(path) + "."};
}
