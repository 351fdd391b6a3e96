/*
 * Dumps a preset as JSON, builds a preset from JSON and reports on a preset's wire load, all by
 * way of the engine's model. Dump and analyze set the defaults, load the file into the model and
 * format what it then holds. Build parses the JSON, applies the image under the engine lock and
 * saves the model as a preset file.
 */
#include "PresetCommands.h"

#include <memory>
#include <mutex>

#include "EngineState.h"
#include "FileBytes.h"
#include "KeySettings.h"
#include "PresetFile.h"
#include "PresetImage.h"
#include "PresetJson.h"
#include "WireLoad.h"
#include "WireReportFormat.h"

namespace {

// 591484 -> "591,484"
std::string Thousands(std::size_t number) {
    std::string digits = std::to_string(number);
    // The index is signed so that short numbers skip the loop: for "42" it starts at -1. "1234567"
    // gets commas at 4 and then 1, giving 1,234,567.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

Status LoadPreset(const std::string& path, std::ostream& notes) {
    Result<std::vector<uint8_t>> bytes = ReadPresetFile(path);
    if (!bytes) {
        return Status::Failure(bytes.error());
    }
    // Set after the file is read but before it is loaded: an unreadable file leaves the model
    // alone, and an empty one leaves the defaults standing.
    SetDefaultSettings();
    LoadPresetIntoModel(*bytes, path, notes);
    return {};
}

}  // namespace

Result<std::vector<uint8_t>> ReadPresetFile(const std::string& path) {
    using R = Result<std::vector<uint8_t>>;
    // One byte more than a preset is asked for, so an over-long file can be told from an exact
    // one. Too short is refused below; empty and over-long pass on to the caller.
    Result<std::vector<uint8_t>> bytes = ReadFileStart(path, kPresetBytes + 1);
    if (!bytes) {
        return bytes;
    }
    if (!bytes->empty() && bytes->size() < kPresetBytes) {
        return R::Failure("'" + path + "' is not a preset file: it is " + Thousands(bytes->size()) +
                          " bytes long, a preset file " + Thousands(kPresetBytes) + " bytes");
    }
    return bytes;
}

void LoadPresetIntoModel(const std::vector<uint8_t>& bytes, const std::string& path,
                         std::ostream& notes) {
    const PresetLoadResult result = LoadPresetBytes(bytes, path, {});
    if (result.status == PresetLoadStatus::EmptyFileAccepted) {
        notes << "keytrig-cli: note: '" << path
              << "' is empty, so the key settings stay as they were (the defaults)\n";
    }
}

Status RunDump(const std::string& presetPath, std::ostream& out, std::ostream& notes) {
    if (Status loaded = LoadPreset(presetPath, notes); !loaded) {
        return loaded;
    }
    auto image = std::make_unique<PresetImage>();
    CapturePreset(*image);
    out << FormatPresetJson(*image);
    out.flush();
    // Tested after the flush, so errors in writing buffered text count too.
    if (!out) {
        return Status::Failure("writing standard output failed");
    }
    return {};
}

Status RunBuild(const std::string& jsonPath, const std::string& presetPath) {
    Result<std::vector<uint8_t>> text = ReadFileBytes(jsonPath);
    if (!text) {
        return Status::Failure(text.error());
    }
    Result<std::unique_ptr<PresetImage>> image = ParsePresetJson(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    if (!image) {
        return Status::Failure(jsonPath + ": " + image.error());
    }
    {
        // Reached only once the JSON has parsed. The block ends both the hold and the lock before
        // SavePresetFile runs.
        EngineFlagHold hold;
        std::lock_guard<std::mutex> lock(engineLock);
        ApplyPreset(**image);
    }
    const PresetSaveResult saved = SavePresetFile(presetPath);
    if (!saved.saved) {
        return Status::Failure(saved.message);
    }
    return {};
}

Status RunAnalyze(const std::string& presetPath, bool json, bool changedOnly, std::ostream& out,
                  std::ostream& notes) {
    if (Status loaded = LoadPreset(presetPath, notes); !loaded) {
        return loaded;
    }
    const WireReport report = AnalyzeWireLoad(changedOnly);
    const int32_t startStep = patternSettings.startStep;
    const int32_t endStep = patternSettings.endStep;
    out << (json ? FormatWireReportJson(report, startStep, endStep)
                 : FormatWireReportText(report, startStep, endStep));
    out.flush();
    if (!out) {
        return Status::Failure("writing standard output failed");
    }
    return {};
}
