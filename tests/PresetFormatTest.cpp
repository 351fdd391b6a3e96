/*
 * Pins down the preset file's bytes and checks that saving and loading lose nothing. The layout
 * test saves the default model and reads integers at computed offsets, without the program's own
 * decoder, so an encoder and decoder that are wrong in the same way cannot hide it. The other
 * tests fill the model at random, save it, reset it to the defaults and load the file back;
 * without that reset a load that did nothing would pass.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "EngineFixture.h"
#include "ModelState.h"
#include "TempFolder.h"
#include "keytrig/io/PresetFile.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace io;

namespace {

// Read straight from the bytes, not through the decoder under test.
int32_t IntegerAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    // The lowest byte comes first. Each byte is widened to an unsigned 32-bit value before
    // shifting, so a top byte of 0x80 or more causes no signed overflow; four 0xFF bytes give -1.
    // at() throws if the file is too short.
    return static_cast<int32_t>(uint32_t{bytes.at(offset)} | uint32_t{bytes.at(offset + 1)} << 8 |
                                uint32_t{bytes.at(offset + 2)} << 16 |
                                uint32_t{bytes.at(offset + 3)} << 24);
}

std::vector<int32_t> IntegersAt(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                                std::size_t count) {
    std::vector<int32_t> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(IntegerAt(bytes, offset + 4 * i));
    }
    return values;
}

// The 124 bytes before the first key are 3 + 17 + 11 integers of 4 bytes. A key takes 4620: three
// integers (12 bytes) and 64 step records of 72.
constexpr std::size_t KeyBlock(std::size_t key) {
    return 124 + 4620 * key;
}
// A record holds 18 integers, the 17 sound parameters and then StepOn. Record (127, 63) starts at
// 591,412 and ends at 591,484, the file's size.
constexpr std::size_t StepRecord(std::size_t key, std::size_t step) {
    return KeyBlock(key) + 12 + 72 * step;
}

using PresetFormatTest = EngineFixture;

TEST_F(PresetFormatTest, DefaultsFileHasTheDocumentedLayout) {
    TempFolder folder;
    const auto path = folder / "defaults.preset";
    ASSERT_TRUE(SavePresetFile(*engine, path));
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path);

    ASSERT_EQ(bytes.size(), 591'484u);
    EXPECT_EQ(IntegersAt(bytes, 0, 3), (std::vector<int32_t>{1, 0, 63}));
    // The 17 send flags follow the three pattern integers at byte 12 and end at 12 + 17 * 4 = 80,
    // where the trigger notes begin.
    EXPECT_EQ(IntegersAt(bytes, 12, 17), std::vector<int32_t>(17, 1));
    EXPECT_EQ(IntegersAt(bytes, 80, 11),
              (std::vector<int32_t>{45, 36, 38, 40, 41, 43, 60, 61, 42, 46, 47}));
    const struct {
        std::size_t key;
        int32_t part;
    } keys[] = {{0, 0}, {1, 1}, {11, 0}, {127, 6}};
    for (const auto& k : keys) {
        EXPECT_EQ(IntegersAt(bytes, KeyBlock(k.key), 3), (std::vector<int32_t>{k.part, 100, 150}))
            << "key " << k.key;
    }
    const std::vector<int32_t> firstStep = {64, 127, 127, 64, 0, 0, 0, 0,   0,
                                            0,  0,   0,   0,  0, 0, 0, 127, 1};
    EXPECT_EQ(IntegersAt(bytes, StepRecord(0, 0), 18), firstStep);
    std::vector<int32_t> laterStep = firstStep;
    // StepOn is the record's last integer and the one value in which later steps differ from the
    // first.
    laterStep.back() = 0;
    EXPECT_EQ(IntegersAt(bytes, StepRecord(0, 1), 18), laterStep);
    EXPECT_EQ(IntegersAt(bytes, StepRecord(127, 63), 18), laterStep) << "the file's last record";
}

// Any 32-bit value in every field, msPerStep unrelated to bpm included, comes back as
// saved, and saving again gives the same bytes.
TEST_F(PresetFormatTest, RandomModelRoundTripsByteForByte) {
    TempFolder folder;
    const auto path = folder / "random.preset";
    std::mt19937 random(20240611);
    FillModelAtRandom(engine->model, random);
    keySettings[5].bpm = 120;
    // The tempo rule would give 125 for 120 BPM, so a load that worked the length out again would
    // lose the 77.
    keySettings[5].msPerStep = 77;
    const ModelSnapshot saved = TakeSnapshot(engine->model);
    ASSERT_TRUE(SavePresetFile(*engine, path));
    EXPECT_TRUE(TakeSnapshot(engine->model) == saved) << "saving changed the model";
    const std::vector<std::uint8_t> first = ReadWholeFile(path);
    // Decoding the file directly checks the save by itself, before LoadPresetFile is involved.
    auto decoded = std::make_unique<PresetImage>();
    ASSERT_TRUE(DecodePreset(first, *decoded));
    EXPECT_TRUE(*decoded == *saved.stored);

    SetDefaultSettings(engine->model);
    const Result<PresetFileDone> loaded = LoadPresetFile(*engine, path, {});
    ASSERT_TRUE(loaded && !loaded->emptyFile) << loaded.error();
    // Just the stored part is compared, as a preset does not hold the play state.
    EXPECT_TRUE(*TakeSnapshot(engine->model).stored == *saved.stored);
    EXPECT_EQ(keySettings[5].msPerStep, 77);

    ASSERT_TRUE(SavePresetFile(*engine, path)) << "over the existing file";
    EXPECT_EQ(ReadWholeFile(path), first);
    // Saving over an existing file must leave no second entry in the folder.
    EXPECT_EQ(folder.List(), std::vector<std::string>{"random.preset"});
}

TEST_F(PresetFormatTest, BytesBeyondAPresetAreIgnored) {
    TempFolder folder;
    std::mt19937 random(7);
    FillModelAtRandom(engine->model, random);
    ASSERT_TRUE(SavePresetFile(*engine, folder / "exact.preset"));
    const ModelSnapshot exact = TakeSnapshot(engine->model);
    std::vector<std::uint8_t> longer = ReadWholeFile(folder / "exact.preset");
    // The four extra bytes make the file 591,488 bytes long; a longer file is accepted where a
    // shorter one is refused.
    longer.insert(longer.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    WriteWholeFile(folder / "longer.preset", longer);

    SetDefaultSettings(engine->model);
    const Result<PresetFileDone> loaded = LoadPresetFile(*engine, folder / "longer.preset", {});
    ASSERT_TRUE(loaded && !loaded->emptyFile) << loaded.error();
    EXPECT_TRUE(*TakeSnapshot(engine->model).stored == *exact.stored);
}

}  // namespace

}  // namespace keytrig::test
