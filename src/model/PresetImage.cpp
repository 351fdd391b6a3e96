/*
 * Moves a preset between the live model, a PresetImage and its byte form. Saving runs
 * CapturePreset and then EncodePreset; loading runs DecodePreset and then ApplyPreset. Two
 * visitors list the stored fields, one in file order and one paired with the live model, and the
 * lambda passed in sets the direction of the copy. A new stored field has to go into both
 * visitors.
 */
#include "PresetImage.h"

#include "KeySettings.h"

namespace {

// Every stored integer in file order.
template <class Image, class Visit>
void ForEachInFileOrder(Image& image, Visit&& visit) {
    visit(image.patternMode);
    visit(image.startStep);
    visit(image.endStep);
    for (auto& flag : image.sendFlags) {
        visit(flag);
    }
    for (auto& note : image.triggerNote) {
        visit(note);
    }
    for (auto& key : image.keys) {
        visit(key.part);
        visit(key.bpm);
        visit(key.msPerStep);
        // The file keeps all parameters of one step together, while memory is indexed parameter
        // first; swapping these loops would change the file format.
        for (int s = 0; s < kStepCount; ++s) {
            for (int p = 0; p < kStepParamCount; ++p) {
                visit(key.steps[p][s]);
            }
        }
    }
}

// Every stored field paired with its place in the live model.
template <class Image, class Visit>
void ForEachLiveField(Image& image, Visit&& visit) {
    // Play state such as currentStep and active is not visited, so applying a preset leaves it as
    // it was.
    visit(image.patternMode, patternSettings.patternMode);
    visit(image.startStep, patternSettings.startStep);
    visit(image.endStep, patternSettings.endStep);
    for (int p = 0; p < kSoundParamCount; ++p) {
        visit(image.sendFlags[p], patternSettings.sendFlags[p]);
    }
    for (int row = 0; row < kPartCount; ++row) {
        visit(image.triggerNote[row], partTable[row].triggerNote);
    }
    for (int k = 0; k < kKeyCount; ++k) {
        auto& stored = image.keys[k];
        KeySetting& live = keySettings[k];
        visit(stored.part, live.part);
        visit(stored.bpm, live.bpm);
        visit(stored.msPerStep, live.msPerStep);
        for (int p = 0; p < kStepParamCount; ++p) {
            for (int s = 0; s < kStepCount; ++s) {
                visit(stored.steps[p][s], live.steps[p][s]);
            }
        }
    }
}

// Shifts on an unsigned word give the same bytes on any host: -2 is stored as fe ff ff ff.
void StoreLittleEndian(std::uint8_t* bytes, int32_t value) {
    const auto word = static_cast<uint32_t>(value);
    bytes[0] = static_cast<std::uint8_t>(word);
    bytes[1] = static_cast<std::uint8_t>(word >> 8);
    bytes[2] = static_cast<std::uint8_t>(word >> 16);
    bytes[3] = static_cast<std::uint8_t>(word >> 24);
}

// Each byte is widened to uint32_t first, since a plain byte would promote to int and << 24 could
// reach its sign bit.
int32_t LoadLittleEndian(const std::uint8_t* bytes) {
    return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
}

}  // namespace

void CapturePreset(PresetImage& image) {
    ForEachLiveField(image, [](int32_t& stored, const auto& live) { stored = live; });
}

// Copies the values as they stand and takes no lock; the caller has to keep the sequencer out
// meanwhile.
void ApplyPreset(const PresetImage& image) {
    ForEachLiveField(image, [](const int32_t& stored, auto& live) { live = stored; });
}

void EncodePreset(const PresetImage& image, std::span<std::uint8_t, kPresetBytes> bytes) {
    std::uint8_t* out = bytes.data();
    // Nothing checks the end here: the visited integers, four bytes each, must add up to
    // kPresetBytes.
    ForEachInFileOrder(image, [&out](const int32_t& value) {
        StoreLittleEndian(out, value);
        out += 4;
    });
}

bool DecodePreset(std::span<const std::uint8_t> bytes, PresetImage& image) {
    // Short input is refused before image is touched; bytes beyond kPresetBytes are ignored.
    if (bytes.size() < kPresetBytes) {
        return false;
    }
    const std::uint8_t* in = bytes.data();
    ForEachInFileOrder(image, [&in](int32_t& value) {
        value = LoadLittleEndian(in);
        in += 4;
    });
    return true;
}
