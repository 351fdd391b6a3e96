#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "keytrig/model/StepParam.h"

namespace keytrig::model {

struct Model;

// A preset file is a flat run of little-endian signed 32-bit integers with no header: the
// global block (patternMode, startStep, endStep, sendFlags, triggerNote), then one block
// per key (part, bpm, msPerStep, then the steps, step 0 first, each in StepParam order).
inline constexpr std::size_t kPresetGlobalIntegers = 3 + kSoundParamCount + kPartCount;
inline constexpr std::size_t kPresetKeyIntegers = 3 + kStepCount * kStepParamCount;
inline constexpr std::size_t kPresetIntegers =
    kPresetGlobalIntegers + kKeyCount * kPresetKeyIntegers;
inline constexpr std::size_t kPresetBytes = 4 * kPresetIntegers;
static_assert(kPresetIntegers == 147'871 && kPresetBytes == 591'484);

struct PresetKey {
    int32_t part;
    int32_t bpm;
    int32_t msPerStep;
    int32_t steps[kStepParamCount][kStepCount];  // steps[StepParam][step], as in KeySetting

    friend bool operator==(const PresetKey&, const PresetKey&) = default;
};

// The stored fields of the model, value for value: nothing here is range-checked, so a
// value from a file must not index anything before it has been checked. Over 500 KiB:
// keep it on the heap, not on a stack.
struct PresetImage {
    int32_t patternMode;
    int32_t startStep;
    int32_t endStep;
    int32_t sendFlags[kSoundParamCount];
    int32_t triggerNote[kPartCount];  // PartTable rows
    PresetKey keys[kKeyCount];

    friend bool operator==(const PresetImage&, const PresetImage&) = default;
};

using PresetBytes = std::span<std::uint8_t, kPresetBytes>;
using ConstPresetBytes = std::span<const std::uint8_t, kPresetBytes>;

// Copies the stored fields out of a model. The sequencer never writes them, so holding
// its engine by clearing engineActive is enough.
void CapturePreset(const Model& model, PresetImage& image);

// Puts the stored fields into a model and leaves the play state alone. For an engine's
// model, only with engineActive cleared and engineLock taken.
void ApplyPreset(const PresetImage& image, Model& model);

void EncodePreset(const PresetImage& image, PresetBytes bytes);

// False, with the image untouched, when fewer than kPresetBytes bytes are given; bytes
// beyond the first kPresetBytes are ignored.
bool DecodePreset(std::span<const std::uint8_t> bytes, PresetImage& image);

// EncodePreset of CapturePreset and ApplyPreset of DecodePreset without an image between,
// under the same conditions.
void EncodeModel(const Model& model, PresetBytes bytes);
void DecodeIntoModel(ConstPresetBytes bytes, Model& model);

}  // namespace keytrig::model
