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
//                    then value % 64 + 1 ticks
// Inputs of a preset's size or more are loaded as they are. Nothing touches the disk.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "keytrig/engine/offline/OfflineEngine.h"
#include "keytrig/engine/tick/Sequencer.h"
#include "keytrig/io/PresetFile.h"
#include "keytrig/midi/virtual/VirtualMidiBackend.h"
#include "keytrig/model/EngineState.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

constexpr PmDeviceID kIn = OfflineEngine::kIn;
constexpr PmDeviceID kOut = OfflineEngine::kOut;

struct NoteEvent {
    int32_t status, key, velocity, ticks;
};

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// For the whole run: the fuzzer never ends the process normally.
VirtualMidiBackend& Engine() {
    static auto* backend =
        new VirtualMidiBackend({{"Fuzz In", true}, {"Fuzz Out", false}}, 1 << 20);
    static auto* engine = new OfflineEngine(*backend);
    Require(engine->Running());
    return *backend;
}

// The model every input starts from: the defaults with four keys set up to play.
constexpr int kPlayers[] = {0, 1, 60, 127};

struct StartModel {
    std::unique_ptr<PresetImage> stored = std::make_unique<PresetImage>();
    std::vector<std::uint8_t> file = std::vector<std::uint8_t>(kPresetBytes);
};

const StartModel& Start() {
    static const StartModel start = [] {
        StartModel model;
        SetDefaultSettings();
        keySettings[60].msPerStep = 3;
        keySettings[127].msPerStep = 7;
        for (int key : kPlayers) {
            for (int s = 0; s < kStepCount; s += 3) {
                keySettings[key].steps[ParamIndex(StepParam::StepOn)][s] = 1;
            }
        }
        CapturePreset(*model.stored);
        EncodePreset(*model.stored,
                     std::span<std::uint8_t, kPresetBytes>(model.file.data(), kPresetBytes));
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

void Tick(int count) {
    for (int i = 0; i < count; ++i) {
        SequencerTick(0, nullptr);
    }
}

// Every message sent so far has a status byte and 7-bit data bytes.
void CheckAndClearOutput(VirtualMidiBackend& backend) {
    for (const auto& event : backend.Written(kOut)) {
        Require((Pm_MessageStatus(event.message) & 0x80) != 0);
        Require(Pm_MessageData1(event.message) < 0x80 && Pm_MessageData2(event.message) < 0x80);
    }
    backend.ClearWritten(kOut);
}

using PlayState = std::array<std::array<int32_t, 5>, kKeyCount>;

PlayState CurrentPlayState() {
    PlayState play;
    for (int k = 0; k < kKeyCount; ++k) {
        const KeySetting& key = keySettings[k];
        play[k] = {key.active, key.tickCount, key.loopCount, key.heldAudioInNotes, key.currentStep};
    }
    return play;
}

bool StoredFieldsAre(const PresetImage& expected) {
    static auto now = std::make_unique<PresetImage>();
    CapturePreset(*now);
    return std::memcmp(now.get(), &expected, sizeof(PresetImage)) == 0;
}

}  // namespace

int FuzzOneInput(const std::uint8_t* data, std::size_t size) {
    VirtualMidiBackend& backend = Engine();
    const StartModel& start = Start();
    static std::vector<std::uint8_t> file;
    std::vector<NoteEvent> events;
    if (size >= kPresetBytes) {
        file.assign(data, data + size);
    } else {
        file = start.file;
        std::size_t at = 0;
        if (size >= 4 && (data[0] & 1) != 0) {
            file.resize((data[1] | data[2] << 8 | data[3] << 16) % kPresetBytes);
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
                PutInt32(file, index, value);
            }
        }
    }

    // The four keys playing at different places when the file arrives.
    ApplyPreset(*start.stored);
    for (KeySetting& key : keySettings) {
        StopKey(key);
    }
    backend.ClearWritten(kOut);
    engineActive = 1;
    for (int key : kPlayers) {
        backend.Feed(kIn, Pm_Message(0x90, key, 100));
    }
    Tick(40);

    const bool unchanged = file.size() < kPresetBytes;  // refused, or empty and accepted
    const PlayState playBefore = CurrentPlayState();
    const Result<PresetFileDone> result = LoadPresetBytes(file, "fuzz.preset", {});
    const bool loaded = result && !result->emptyFile;
    Require(engineActive == 1);
    if (unchanged) {
        Require(!loaded);
        Require(StoredFieldsAre(*start.stored) && CurrentPlayState() == playBefore);
    } else {
        Require(loaded);
        const int32_t startStep = patternSettings.startStep, endStep = patternSettings.endStep;
        for (const KeySetting& key : keySettings) {
            Require(startStep > endStep ||
                    (key.currentStep >= startStep && key.currentStep <= endStep));
        }
    }

    for (const NoteEvent& e : events) {
        backend.Feed(kIn, Pm_Message(e.status, e.key & 0x7F, e.velocity & 0x7F));
        Tick(e.ticks);
        CheckAndClearOutput(backend);
    }
    Tick(100);
    CheckAndClearOutput(backend);
    engineActive = 0;
    return 0;
}

}  // namespace keytrig::test

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return keytrig::test::FuzzOneInput(data, size);
}
