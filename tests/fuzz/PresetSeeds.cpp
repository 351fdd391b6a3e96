// Writes the seeds of preset_load_fuzz at build time, the same bytes in every build.
// Into PRESETS, whole presets (run once each):
//   default.preset      the model's defaults, as File New leaves them
//   random.preset       every stored value drawn within the editors' ranges
//   edge-values.preset  every integer one of the values at the edges of the ranges and of
//                       int32, in turn
// Into EDITS, the corpus: three of the same kinds as the fuzzer's edit records of its
// start preset, a few hundred bytes each, so that mutating them stays cheap:
//   default.edits       no edit
//   random.edits        values within the editors' ranges at random places, and notes
//   edge-values.edits   the edge values in globals, key fields and step values, and notes
//
//   keytrig_preset_seeds PRESETS EDITS
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "PresetFuzzStart.h"
#include "keytrig/io/AtomicFileWrite.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/Model.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::test {

using namespace model;
using namespace io;

namespace {

std::vector<std::uint8_t> Encoded(const PresetImage& image) {
    std::vector<std::uint8_t> bytes(kPresetBytes);
    EncodePreset(image, PresetBytes(bytes.data(), kPresetBytes));
    return bytes;
}

std::vector<std::uint8_t> DefaultPreset() {
    const auto model = std::make_unique<Model>();
    SetDefaultSettings(*model);
    auto image = std::make_unique<PresetImage>();
    CapturePreset(*model, *image);
    return Encoded(*image);
}

std::vector<std::uint8_t> RandomPreset() {
    std::mt19937 random(20240611);
    const auto upTo = [&](int32_t most) { return static_cast<int32_t>(random() % (most + 1)); };
    auto image = std::make_unique<PresetImage>();
    image->patternMode = upTo(2);
    image->startStep = upTo(kStepCount - 1);
    image->endStep = image->startStep + upTo(kStepCount - 1 - image->startStep);
    for (int32_t& flag : image->sendFlags) {
        flag = upTo(1);
    }
    for (int32_t& note : image->triggerNote) {
        note = upTo(127);
    }
    for (PresetKey& key : image->keys) {
        key.part = upTo(kPartCount - 1);
        key.bpm = 20 + upTo(280);
        key.msPerStep = MsPerStepFromBpm(key.bpm);
        for (int p = 0; p < kStepParamCount; ++p) {
            for (int32_t& value : key.steps[p]) {
                value = upTo(kStepParams[p].maxValue);
            }
        }
    }
    return Encoded(*image);
}

std::vector<std::uint8_t> EdgeValuePreset() {
    constexpr int32_t kEdges[] = {INT32_MIN, -1, 0, 1, 2, 3, 10, 11, 63, 64, 127, 128, INT32_MAX};
    constexpr std::size_t kEdgeCount = std::size(kEdges);
    std::vector<std::uint8_t> bytes(kPresetBytes);
    for (std::size_t i = 0; i < kPresetIntegers; ++i) {
        const auto word = static_cast<uint32_t>(kEdges[i % kEdgeCount]);
        for (int b = 0; b < 4; ++b) {
            bytes[4 * i + b] = static_cast<std::uint8_t>(word >> (8 * b));
        }
    }
    return bytes;
}

// Edit records as the fuzzer reads them: kind, a, b, c, then the value, little-endian.
class EditRecords {
  public:
    EditRecords() : bytes_{0} {}  // byte 0: the whole file, records from byte 1
    void Global(int index, int32_t value) { Add(0, index, 0, 0, value); }
    void KeyField(int key, int field, int32_t value) { Add(1, key, field, 0, value); }
    void Step(int key, int step, int param, int32_t value) { Add(2, key, step, param, value); }
    void Note(int key, bool on, int velocity, int ticks) {
        Add(3, key, on ? 0 : 1, velocity, ticks - 1);
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  private:
    void Add(int kind, int a, int b, int c, int32_t value) {
        const auto word = static_cast<uint32_t>(value);
        bytes_.insert(
            bytes_.end(),
            {static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(a),
             static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c),
             static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
             static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)});
    }
    std::vector<std::uint8_t> bytes_;
};

void PlayNotes(EditRecords& edits) {
    for (int key : kFuzzStartKeys) {
        edits.Note(key, true, 100, 3);
    }
    edits.Note(60, false, 0, 2);
    edits.Note(61, true, 127, 4);
}

std::vector<std::uint8_t> DefaultEdits() {
    return EditRecords().Bytes();
}

std::vector<std::uint8_t> RandomEdits() {
    std::mt19937 random(20240612);
    const auto upTo = [&](int32_t most) { return static_cast<int32_t>(random() % (most + 1)); };
    EditRecords edits;
    for (int i = 0; i < 8; ++i) {
        edits.Global(upTo(kPresetGlobalIntegers - 1), upTo(127));
    }
    for (int i = 0; i < 8; ++i) {
        const int key = upTo(kKeyCount - 1);
        edits.KeyField(key, 0, upTo(kPartCount - 1));
        const int32_t bpm = 20 + upTo(280);
        edits.KeyField(key, 1, bpm);
        edits.KeyField(key, 2, MsPerStepFromBpm(bpm));
    }
    for (int i = 0; i < 32; ++i) {
        const int param = upTo(kStepParamCount - 1);
        edits.Step(kFuzzStartKeys[upTo(std::size(kFuzzStartKeys) - 1)], upTo(kStepCount - 1), param,
                   upTo(kStepParams[param].maxValue));
    }
    PlayNotes(edits);
    return edits.Bytes();
}

std::vector<std::uint8_t> EdgeValueEdits() {
    constexpr int32_t kEdges[] = {INT32_MIN, -1, 0, 1, 2, 3, 10, 11, 63, 64, 127, 128, INT32_MAX};
    EditRecords edits;
    int at = 0;
    for (int32_t edge : kEdges) {
        edits.Global(at % kPresetGlobalIntegers, edge);
        edits.KeyField(kFuzzStartKeys[at % std::size(kFuzzStartKeys)], at % 3, edge);
        edits.Step(kFuzzStartKeys[(at + 1) % std::size(kFuzzStartKeys)], at % kStepCount,
                   at % kStepParamCount, edge);
        ++at;
    }
    PlayNotes(edits);
    return edits.Bytes();
}

using Seeds = std::vector<std::pair<const char*, std::vector<std::uint8_t>>>;

int WriteSeeds(const std::filesystem::path& folder, const Seeds& seeds) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const auto& [name, bytes] : seeds) {
        if (const Outcome written = AtomicFileWrite(folder / name, bytes); !written) {
            std::fprintf(stderr, "keytrig_preset_seeds: cannot write '%s': %s\n",
                         (folder / name).c_str(), written.error().c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int WriteAllSeeds(const std::filesystem::path& presets, const std::filesystem::path& edits) {
    if (const int failed = WriteSeeds(presets, {{"default.preset", DefaultPreset()},
                                                {"random.preset", RandomPreset()},
                                                {"edge-values.preset", EdgeValuePreset()}})) {
        return failed;
    }
    return WriteSeeds(edits, {{"default.edits", DefaultEdits()},
                              {"random.edits", RandomEdits()},
                              {"edge-values.edits", EdgeValueEdits()}});
}

}  // namespace keytrig::test

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: keytrig_preset_seeds PRESETS EDITS\n");
        return 2;
    }
    return keytrig::test::WriteAllSeeds(argv[1], argv[2]);
}
