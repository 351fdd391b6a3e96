/*
 * Moves the stored preset fields between a model, a PresetImage and the bytes of a preset file.
 * ForEachInFileOrder alone fixes the order of the fields; ImageFields and ModelFields offer it the
 * same accessor names over the two layouts, so Encode, Decode and Copy work with either. Encode
 * and Decode keep no offsets, only a byte pointer that moves on with each field visited. Values
 * pass through without a range check in both directions.
 */
#include "keytrig/model/PresetImage.h"

#include <cstring>

#include "keytrig/model/KeySettings.h"
#include "keytrig/model/LittleEndian.h"
#include "keytrig/model/Model.h"
#include "keytrig/model/StepRecords.h"

namespace keytrig::model {

namespace {

// Where each stored field lives: in an image (Image may be const), or in a model.
template <class Image>
struct ImageFields {
    // A reference, so the const accessors still hand out writable fields when Image is not const.
    Image& image;
    auto& patternMode() const { return image.patternMode; }
    auto& startStep() const { return image.startStep; }
    auto& endStep() const { return image.endStep; }
    auto& sendFlag(int p) const { return image.sendFlags[p]; }
    auto& triggerNote(int row) const { return image.triggerNote[row]; }
    auto& part(int k) const { return image.keys[k].part; }
    auto& bpm(int k) const { return image.keys[k].bpm; }
    auto& msPerStep(int k) const { return image.keys[k].msPerStep; }
    auto& steps(int k) const { return image.keys[k].steps; }
};

// Inside this template the parameter hides the struct Model; it stands for Model or const Model.
template <class Model>
struct ModelFields {
    Model& model;
    auto& patternMode() const { return model.patternSettings.patternMode; }
    auto& startStep() const { return model.patternSettings.startStep; }
    auto& endStep() const { return model.patternSettings.endStep; }
    auto& sendFlag(int p) const { return model.patternSettings.sendFlags[p]; }
    auto& triggerNote(int row) const { return model.partTable[row].triggerNote; }
    auto& part(int k) const { return model.keySettings[k].part; }
    auto& bpm(int k) const { return model.keySettings[k].bpm; }
    auto& msPerStep(int k) const { return model.keySettings[k].msPerStep; }
    auto& steps(int k) const { return model.keySettings[k].steps; }
};

// Copy moves sizeof(StepArrays) bytes for a key's steps, so a PresetKey must hold exactly as many.
static_assert(sizeof(PresetKey::steps) == sizeof(StepArrays));

// The file layout: every stored field in file order, the 32-bit words one by one and each
// key's steps as one block. With several places, visits the same field of each together.
template <class Word, class Steps, class... Places>
void ForEachInFileOrder(Word&& word, Steps&& steps, const Places&... places) {
    word(places.patternMode()...);
    word(places.startStep()...);
    word(places.endStep()...);
    for (int p = 0; p < kSoundParamCount; ++p) {
        word(places.sendFlag(p)...);
    }
    for (int row = 0; row < kPartCount; ++row) {
        word(places.triggerNote(row)...);
    }
    for (int k = 0; k < kKeyCount; ++k) {
        word(places.part(k)...);
        word(places.bpm(k)...);
        word(places.msPerStep(k)...);
        steps(places.steps(k)...);
    }
}

template <class Place>
void Encode(const Place& from, std::uint8_t* out) {
    ForEachInFileOrder(
        [&out](const auto& value) {
            // A model's SharedWord converts to int32_t here by one atomic load; an image's field
            // is a plain int32_t already.
            StoreLittleEndian32(out, value);
            // Both lambdas hold the same pointer by reference: 4 bytes on for a word, 4608 for a
            // key's steps. After the 31 global words the first key's part thus lands at byte 124.
            out += 4;
        },
        [&out](const StepArrays& steps) {
            EncodeStepRecords(steps, out);
            out += kStepRecordsBytes;
        },
        from);
}

template <class Place>
void Decode(const std::uint8_t* in, const Place& to) {
    ForEachInFileOrder(
        [&in](auto& value) {
            // For a model this is one atomic store per word, made as soon as the word is read.
            value = LoadLittleEndian32(in);
            in += 4;
        },
        [&in](StepArrays& steps) {
            DecodeStepRecords(in, steps);
            in += kStepRecordsBytes;
        },
        to);
}

template <class From, class To>
void Copy(const From& from, const To& to) {
    ForEachInFileOrder([](const auto& value, auto& copy) { copy = value; },
                       [](const StepArrays& steps, StepArrays& copy) {
                           // The steps are plain int32_t arrays on both sides, so they can go as
                           // one block; the words are assigned one by one because a model's are
                           // atomic.
                           std::memcpy(copy, steps, sizeof(StepArrays));
                       },
                       from, to);
}

}  // namespace

void CapturePreset(const Model& model, PresetImage& image) {
    Copy(ModelFields<const Model>{model}, ImageFields<PresetImage>{image});
}

void ApplyPreset(const PresetImage& image, Model& model) {
    Copy(ImageFields<const PresetImage>{image}, ModelFields<Model>{model});
}

void EncodePreset(const PresetImage& image, PresetBytes bytes) {
    Encode(ImageFields<const PresetImage>{image}, bytes.data());
}

bool DecodePreset(std::span<const std::uint8_t> bytes, PresetImage& image) {
    // Has to come before Decode, which reads kPresetBytes bytes without knowing a length.
    if (bytes.size() < kPresetBytes) {
        return false;
    }
    Decode(bytes.data(), ImageFields<PresetImage>{image});
    return true;
}

void EncodeModel(const Model& model, PresetBytes bytes) {
    Encode(ModelFields<const Model>{model}, bytes.data());
}

// The span's type carries the length, so unlike DecodePreset this has no short input to report.
void DecodeIntoModel(ConstPresetBytes bytes, Model& model) {
    Decode(bytes.data(), ModelFields<Model>{model});
}

}  // namespace keytrig::model
