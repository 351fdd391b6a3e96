#include "PresetFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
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

struct ReadBuffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
};

// Reads at most limit bytes of the file.
std::error_code ReadAtMost(const std::filesystem::path& path, std::size_t limit, ReadBuffer& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {errno, std::generic_category()};
    }
    out.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(limit);
    out.size = 0;
    std::error_code error;
    while (out.size < limit) {
        const ssize_t got = read(fd, out.bytes.get() + out.size, limit - out.size);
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
        out.size += static_cast<std::size_t>(got);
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
    auto image = std::make_unique_for_overwrite<PresetImage>();
    if (!DecodePreset(bytes, *image)) {
        return {PresetLoadStatus::UnexpectedFormat,
                "The file " + Quoted(fileName) + " has an unexpected format: it holds " +
                    WithThousands(bytes.size()) + " bytes, a preset file " +
                    WithThousands(kPresetBytes) + ". The key settings were left as they were."};
    }
    {
        EngineFlagHold hold;
        {
            std::lock_guard<std::mutex> lock(engineLock);
            ApplyPreset(*image);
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
    // One byte more than a preset tells a longer file, whose rest is ignored.
    ReadBuffer file;
    if (const std::error_code error = ReadAtMost(path, kPresetBytes + 1, file)) {
        return {PresetLoadStatus::CannotOpen, "Cannot open the preset file " + Quoted(path) + ": " +
                                                  error.message() +
                                                  ". The key settings were left as they were."};
    }
    return LoadPresetBytes({file.bytes.get(), file.size}, path, syncMenuChecks);
}

PresetSaveResult SavePresetFile(const std::filesystem::path& path) {
    auto image = std::make_unique_for_overwrite<PresetImage>();
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kPresetBytes);
    {
        EngineFlagHold hold;
        CapturePreset(*image);
        EncodePreset(*image, std::span<std::uint8_t, kPresetBytes>(bytes.get(), kPresetBytes));
    }
    if (const std::error_code error = AtomicFileWrite(path, {bytes.get(), kPresetBytes})) {
        return {false, "Cannot save the preset file " + Quoted(path) + ": " + error.message() +
                           ". A file already there was left as it was."};
    }
    return {true, "Saved the key settings to " + Quoted(path) + "."};
}
