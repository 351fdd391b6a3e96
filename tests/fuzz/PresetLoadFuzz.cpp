// Loads a preset built from the input and lets the sequencer play it. Short inputs are
// edits of a full-size preset (the defaults, with four keys set up to play), so that the
// fuzzer reaches every field:
//   byte 0        bit 0 set: cut the file to the length in bytes 1..3 (little-endian,
//                 modulo the preset size); the records start at byte 4, else at byte 1
//   records of 8 bytes: kind, a, b, c, value (int32, little-endian)
//     kind % 4 == 0  global integer a % 31 = value
//     kind % 4 == 1  key a % 128, integer b % 3 of its block (part, bpm, msPerStep) = value
//     kind % 4 == 2  key a % 128, step b % 64, StepParam c % 18 = value
//     kind % 4 == 3  after loading: note-on (b even) or note-off for key a, velocity c,
//                    then value % 64 + 1 ticks (at most 24 ticks in all; events past
//                    them are not played)
// Inputs of a preset's size or more are loaded as they are. Nothing touches the disk.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "PresetFuzzStart.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/io/PresetFile.h"
#include "keytrig/midi/virtual/VirtualPorts.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/Model.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace io;

namespace {

constexpr int kIn = 0;
constexpr int kOut = 1;
constexpr int kEventTicks = 24;

struct NoteEvent {
    int32_t status, key, velocity, ticks;
};

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// An engine on virtual ports for the whole run (the fuzzer never ends the process
// normally), ticked here.
struct FuzzEngine {
    midi::VirtualPorts backend{{{"Fuzz In", true}, {"Fuzz Out", false}}, 1 << 20};
    Engine engine{backend};
    Model& model = engine.model;
};

FuzzEngine& Fuzzed() {
    static auto* fuzzed = [] {
        auto* made = new FuzzEngine;
        Require(made->engine.StartWithoutTimer(kIn, kOut));
        made->backend.SetRecordTimes(kOut, false);
        return made;
    }();
    return *fuzzed;
}

// The model every input starts from: the defaults with four keys set up to play.

struct StartModel {
    std::unique_ptr<PresetImage> stored = std::make_unique<PresetImage>();
    std::vector<std::uint8_t> file = std::vector<std::uint8_t>(kPresetBytes);
    std::unique_ptr<Model> stopped = std::make_unique<Model>();  // stored, every key stopped
};

const StartModel& Start() {
    static const StartModel start = [] {
        StartModel model;
        const auto defaults = std::make_unique<Model>();
        SetDefaultSettings(*defaults);
        auto& keySettings = defaults->keySettings;
        keySettings[60].msPerStep = 3;
        keySettings[127].msPerStep = 7;
        for (int key : kFuzzStartKeys) {
            for (int s = 0; s < kStepCount; s += 3) {
                keySettings[key].steps[ParamIndex(StepParam::StepOn)][s] = 1;
            }
        }
        CapturePreset(*defaults, *model.stored);
        EncodePreset(*model.stored,
                     std::span<std::uint8_t, kPresetBytes>(model.file.data(), kPresetBytes));
        SetDefaultSettings(*model.stopped);
        ApplyPreset(*model.stored, *model.stopped);
        for (KeySetting& key : model.stopped->keySettings) {
            StopKey(key, model.stopped->patternSettings.startStep);
        }
        return model;
    }();
    return start;
}

int32_t Int32At(const std::uint8_t* bytes) {
    return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
}

void PutInt32(std::vector<std::uint8_t>& file, std::size_t index, int32_t value) {
    const auto word = static_cast<uint32_t>(value);
    for (int b = 0; b < 4; ++b) {
        file[4 * index + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
}

// Ticks with an ideal time, so that no message reads a clock.
void Tick(Engine& engine, int count) {
    for (int i = 0; i < count; ++i) {
        engine.Tick(1);
    }
}

// Every message sent so far has a status byte and 7-bit data bytes.
void CheckAndClearOutput(midi::VirtualPorts& backend) {
    for (const auto& event : backend.Written(kOut)) {
        Require((midi::MessageStatus(event.message) & 0x80) != 0);
        Require(midi::MessageData1(event.message) < 0x80 &&
                midi::MessageData2(event.message) < 0x80);
    }
    backend.ClearWritten(kOut);
}

using PlayState = std::array<std::array<int32_t, 5>, kKeyCount>;

PlayState CurrentPlayState(const Model& model) {
    PlayState play;
    for (int k = 0; k < kKeyCount; ++k) {
        const KeySetting& key = model.keySettings[k];
        play[k] = {key.active, key.tickCount, key.loopCount, key.heldAudioInNotes, key.currentStep};
    }
    return play;
}

bool StoredFieldsAre(const Model& model, const PresetImage& expected) {
    static auto now = std::make_unique<PresetImage>();
    CapturePreset(model, *now);
    return std::memcmp(now.get(), &expected, sizeof(PresetImage)) == 0;
}

}  // namespace

int FuzzOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzEngine& fuzzed = Fuzzed();
    midi::VirtualPorts& backend = fuzzed.backend;
    Engine& engine = fuzzed.engine;
    Model& model = fuzzed.model;
    const StartModel& start = Start();
    // The start file, edited in place and mended after each input (copying all of it for
    // every input would cost more than the rest).
    static std::vector<std::uint8_t> edited = start.file;
    std::vector<std::size_t> editedWords;
    std::span<const std::uint8_t> file = edited;
    std::vector<NoteEvent> events;
    if (size >= kPresetBytes) {
        file = {data, size};
    } else {
        std::size_t at = 0;
        if (size >= 4 && (data[0] & 1) != 0) {
            file = file.first((data[1] | data[2] << 8 | data[3] << 16) % kPresetBytes);
            at = 4;
        } else if (size >= 1) {
            at = 1;
        }
        for (; at + 8 <= size; at += 8) {
            const std::uint8_t kind = data[at] % 4, a = data[at + 1], b = data[at + 2],
                               c = data[at + 3];
            const int32_t value = Int32At(data + at + 4);
            const std::size_t key = kPresetGlobalIntegers + (a % kKeyCount) * kPresetKeyIntegers;
            std::size_t index = 0;
            switch (kind) {
                case 0:
                    index = a % kPresetGlobalIntegers;
                    break;
                case 1:
                    index = key + b % 3;
                    break;
                case 2:
                    index = key + 3 + (b % kStepCount) * kStepParamCount + c % kStepParamCount;
                    break;
                default:
                    events.push_back({b % 2 == 0 ? 0x90 : 0x80, a, c,
                                      static_cast<int32_t>(static_cast<uint32_t>(value) % 64) + 1});
                    continue;
            }
            if (4 * index + 4 <= file.size()) {
                PutInt32(edited, index, value);
                editedWords.push_back(index);
            }
        }
    }

    // The four keys playing at different places when the file arrives.
    // (The start model copied: cheaper than applying the stored image again; the MIDI
    // set-up stays the engine's.)
    std::copy(std::begin(start.stopped->keySettings), std::end(start.stopped->keySettings),
              model.keySettings);
    std::copy(std::begin(start.stopped->partTable), std::end(start.stopped->partTable),
              model.partTable);
    model.patternSettings = start.stopped->patternSettings;
    backend.ClearWritten(kOut);
    engine.engineActive = 1;
    for (int key : kFuzzStartKeys) {
        backend.Feed(kIn, midi::MakeMessage(0x90, key, 100));
    }
    Tick(engine, 2);

    const bool unchanged = file.size() < kPresetBytes;  // refused, or empty and accepted
    const PlayState playBefore = CurrentPlayState(model);
    const Result<PresetFileDone> result = LoadPresetBytes(engine, file, "fuzz.preset", {});
    const bool loaded = result && !result->emptyFile;
    Require(engine.engineActive == 1);
    for (std::size_t index : editedWords) {
        std::memcpy(&edited[4 * index], &start.file[4 * index], 4);
    }
    if (unchanged) {
        Require(!loaded);
        Require(StoredFieldsAre(model, *start.stored) && CurrentPlayState(model) == playBefore);
    } else {
        Require(loaded);
        const int32_t startStep = model.patternSettings.startStep;
        const int32_t endStep = model.patternSettings.endStep;
        for (const KeySetting& key : model.keySettings) {
            Require(startStep > endStep ||
                    (key.currentStep >= startStep && key.currentStep <= endStep));
        }
    }

    // A bounded number of ticks an input, so that one input stays cheap.
    int ticksLeft = kEventTicks;
    for (const NoteEvent& e : events) {
        if (ticksLeft == 0) {
            break;
        }
        backend.Feed(kIn, midi::MakeMessage(e.status, e.key & 0x7F, e.velocity & 0x7F));
        const int ticks = std::min(e.ticks, ticksLeft);
        Tick(engine, std::max(ticks, 1));
        ticksLeft -= ticks;
        CheckAndClearOutput(backend);
    }
    Tick(engine, 2);
    CheckAndClearOutput(backend);
    engine.engineActive = 0;
    return 0;
}

}  // namespace keytrig::test

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return keytrig::test::FuzzOneInput(data, size);
}
