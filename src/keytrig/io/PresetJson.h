#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "keytrig/model/PresetImage.h"
#include "keytrig/model/Result.h"

namespace keytrig::io {

// A preset as JSON text, every stored value as the file holds it (steps 0-based, nothing
// range-checked):
//   {"patternMode", "startStep", "endStep",
//    "sendFlags": {"Pitch": .., ..., "AccentLevel": ..},
//    "triggerNote": {"Audio In": .., ..., "Slice": ..},
//    "keys": [{"key": 0, "part", "bpm", "msPerStep",
//              "steps": {"Pitch": [64 values], ..., "StepOn": [64 values]}}, ... 128 keys]}
// Each array of step values is written on one line.
std::string FormatPresetJson(const model::PresetImage& image);

// The inverse of FormatPresetJson, whatever the layout of the text. Every field must be
// there, none may be unknown or appear twice, and every value must be an integer that
// fits in 32 bits; a refusal names the field, e.g. "keys[3].steps.Pitch[5]: ...".
model::Result<std::unique_ptr<model::PresetImage>> ParsePresetJson(std::string_view text);

}  // namespace keytrig::io
