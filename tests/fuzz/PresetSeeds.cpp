// Writes the seed presets of preset_load_fuzz into a folder, at build time:
//   default.preset      the model's defaults, as File New leaves them
//   random.preset       every stored value drawn within the editors' ranges, from a fixed
//                       seed, so that every build writes the same bytes
//   edge-values.preset  every integer one of the values at the edges of the ranges and of
//                       int32, in turn
//
//   keytrig_preset_seeds FOLDER
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <utility>
#include <vector>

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

}  // namespace

int WriteSeeds(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::pair<const char*, std::vector<std::uint8_t>> seeds[] = {
        {"default.preset", DefaultPreset()},
        {"random.preset", RandomPreset()},
        {"edge-values.preset", EdgeValuePreset()},
    };
    for (const auto& [name, bytes] : seeds) {
        if (const Outcome written = AtomicFileWrite(folder / name, bytes); !written) {
            std::fprintf(stderr, "keytrig_preset_seeds: cannot write '%s': %s\n",
                         (folder / name).c_str(), written.error().c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace keytrig::test

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: keytrig_preset_seeds FOLDER\n");
        return 2;
    }
    return keytrig::test::WriteSeeds(argv[1]);
}
