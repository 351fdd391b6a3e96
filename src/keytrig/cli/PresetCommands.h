#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "keytrig/cli/ClockOptions.h"
#include "keytrig/io/PresetFile.h"
#include "keytrig/model/Result.h"

namespace keytrig::cli {

// A preset file as a command reads it: at most one byte more than a preset, refused with
// a one-line reason when it cannot be read or is shorter than a preset. An empty file is
// accepted, as the window program accepts it: it changes nothing.
model::Result<std::vector<uint8_t>> ReadPresetFile(const std::string& path);

// After bytes from ReadPresetFile went through the program's own loader: an empty file
// leaves the model as it is, and this says so on `notes`.
void NoteEmptyPreset(const model::Result<io::PresetFileDone>& loaded, const std::string& path,
                     std::ostream& notes);

// dump: the preset as JSON on `out`.
model::Outcome RunDump(const std::string& presetPath, std::ostream& out, std::ostream& notes);
// build: the JSON written back as a preset file, through the program's own save.
model::Outcome RunBuild(const std::string& jsonPath, const std::string& presetPath);
// analyze: the wire load of the preset's steps, as text or JSON.
// With changedOnly, each step costs what it sends on the pattern's second pass under "Send
// Changed Values Only", the key playing alone. Under a clock (internal, or follow at 120
// BPM: no tempo has been followed) each step lasts 720 / bpm pulses at its tempo.
model::Outcome RunAnalyze(const std::string& presetPath, bool json, bool changedOnly,
                          const ClockOptionText& clock, std::ostream& out, std::ostream& notes);

}  // namespace keytrig::cli
