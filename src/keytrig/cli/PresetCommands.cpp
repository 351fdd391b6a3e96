/*
 * Dumps a preset as JSON, builds one from JSON and works out the wire load it would cause, none of
 * which creates an Engine. Dump and analyze load the file into a Model of their own, while build
 * goes from JSON to a PresetImage and from there to the file. Errors are handed back as text for
 * the caller to print, and notes have their own stream, so `out` holds only the result.
 */
#include "keytrig/cli/PresetCommands.h"

#include <memory>

#include "keytrig/engine/offline/WireLoad.h"
#include "keytrig/io/FileBytes.h"
#include "keytrig/io/PresetFile.h"
#include "keytrig/io/PresetJson.h"
#include "keytrig/io/WireReportFormat.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/Model.h"
#include "keytrig/model/NumberText.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::cli {

using namespace model;
using namespace engine;
using namespace io;

namespace {

// The defaults, with the preset file's stored fields over them.
Result<std::unique_ptr<Model>> LoadPreset(const std::string& path, std::ostream& notes) {
    Result<std::vector<uint8_t>> bytes = ReadPresetFile(path);
    if (!bytes) {
        return Result<std::unique_ptr<Model>>::Failure(bytes.error());
    }
    auto model = std::make_unique<Model>();
    // The defaults must go in before the load: it writes only the stored fields, and with an empty
    // file the defaults are all there is.
    SetDefaultSettings(*model);
    NoteEmptyPreset(LoadPresetBytes(*model, *bytes, path), path, notes);
    return model;
}

}  // namespace

Result<std::vector<uint8_t>> ReadPresetFile(const std::string& path) {
    using R = Result<std::vector<uint8_t>>;
    // One byte more than a preset tells a longer file.
    std::vector<uint8_t> bytes(kPresetBytes + 1);
    const Result<std::size_t> size = ReadPresetFileStart(path, bytes);
    if (!size) {
        return R::Failure(CannotRead(path, size.error()));
    }
    bytes.resize(*size);
    // Refuses 1 to kPresetBytes - 1 bytes. An empty file passes and is told of by NoteEmptyPreset
    // after the load; a longer one passes as kPresetBytes + 1 bytes, which lets the loading code
    // see that it is too long.
    if (!bytes.empty() && bytes.size() < kPresetBytes) {
        return R::Failure("'" + path + "' is not a preset file: it is " +
                          WithThousands(bytes.size()) + " bytes long, a preset file " +
                          WithThousands(kPresetBytes) + " bytes");
    }
    return bytes;
}

void NoteEmptyPreset(const Result<PresetFileDone>& result, const std::string& path,
                     std::ostream& notes) {
    if (result && result->emptyFile) {
        notes << "keytrig-cli: note: '" << path
              << "' is empty, so the key settings stay as they were (the defaults)\n";
    }
}

Outcome RunDump(const std::string& presetPath, std::ostream& out, std::ostream& notes) {
    const Result<std::unique_ptr<Model>> model = LoadPreset(presetPath, notes);
    if (!model) {
        return Outcome::Failure(model.error());
    }
    auto image = std::make_unique<PresetImage>();
    CapturePreset(**model, *image);
    out << FormatPresetJson(*image);
    // Output may sit in the buffer until now, so only a test after the flush shows that all of it
    // was written.
    out.flush();
    if (!out) {
        return Outcome::Failure("writing standard output failed");
    }
    return {};
}

Outcome RunBuild(const std::string& jsonPath, const std::string& presetPath) {
    Result<std::vector<uint8_t>> text = ReadFileBytes(jsonPath);
    if (!text) {
        return Outcome::Failure(text.error());
    }
    // The view borrows the bytes without copying them, so `text` has to live until the parse is
    // done.
    Result<std::unique_ptr<PresetImage>> image = ParsePresetJson(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    if (!image) {
        return Outcome::Failure(jsonPath + ": " + image.error());
    }
    // Reached only once the whole JSON text has been parsed, so faulty JSON leaves an existing
    // preset file as it was.
    if (Result<PresetFileDone> saved = SavePresetFile(**image, presetPath); !saved) {
        return Outcome::Failure(saved.error());
    }
    return {};
}

Outcome RunAnalyze(const std::string& presetPath, bool json, bool changedOnly,
                   const ClockOptionText& clock, std::ostream& out, std::ostream& notes) {
    // Checked before the file is read, so a wrong option is reported without a note about the
    // preset coming first.
    const Result<ClockChoice> choice = ChooseClock(clock);
    if (!choice) {
        return Outcome::Failure(choice.error());
    }
    const Result<std::unique_ptr<Model>> model = LoadPreset(presetPath, notes);
    if (!model) {
        return Outcome::Failure(model.error());
    }
    // Must come before the analysis, because WireClockOf is given the model and would otherwise
    // see the default clock.
    ApplyClockChoice(*choice, (*model)->clockSettings);
    const WireReport report = AnalyzeWireLoad(**model, changedOnly, WireClockOf(**model, 0));
    // A refusal takes the place of the results, so the report is formatted only when this text is
    // empty.
    if (!report.refusal.empty()) {
        return Outcome::Failure(report.refusal);
    }
    const int32_t startStep = (*model)->patternSettings.startStep;
    const int32_t endStep = (*model)->patternSettings.endStep;
    out << (json ? FormatWireReportJson(report, startStep, endStep)
                 : FormatWireReportText(report, startStep, endStep));
    out.flush();
    if (!out) {
        return Outcome::Failure("writing standard output failed");
    }
    return {};
}

}  // namespace keytrig::cli
