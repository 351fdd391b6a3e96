/*
 * Checks the JSON text of a preset in both directions: FormatPresetJson writes an image, and
 * ParsePresetJson reads it back or returns an error message. One test sends random values through
 * both and compares image and text. The refusal tests spoil valid text or use short handmade texts
 * and compare the whole error message, so a change of its wording breaks them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "keytrig/io/PresetJson.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/Model.h"
#include "keytrig/model/PresetImage.h"

namespace keytrig::test {

using namespace model;
using namespace io;

namespace {

using nlohmann::json;

// Fills the image as a row of 32-bit integers, so an int32_t field added later is covered without
// a change here. This relies on the image holding nothing but int32_t values. The fixed seed makes
// a failure repeatable.
std::unique_ptr<PresetImage> RandomImage(uint32_t seed) {
    std::mt19937 random(seed);
    auto image = std::make_unique<PresetImage>();
    auto* words = reinterpret_cast<int32_t*>(image.get());
    static_assert(sizeof(PresetImage) % sizeof(int32_t) == 0);
    for (std::size_t i = 0; i < sizeof(PresetImage) / sizeof(int32_t); ++i) {
        words[i] = static_cast<int32_t>(random());
    }
    // The two ends of the int32_t range, which random words would hardly hit.
    image->keys[7].bpm = INT_MIN;
    image->keys[7].msPerStep = INT_MAX;
    return image;
}

// Most random values make no musical sense, so this also shows that parsing limits a number to the
// int32_t range but not to a useful one: even a bpm of INT_MIN must come back.
TEST(PresetJsonTest, EveryStoredValueComesBackAsItWas) {
    const std::unique_ptr<PresetImage> image = RandomImage(7);
    const std::string text = FormatPresetJson(*image);
    const Result<std::unique_ptr<PresetImage>> back = ParsePresetJson(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(**back == *image);
    EXPECT_EQ(FormatPresetJson(**back), text);
}

// File New's defaults as a preset holds them.
std::unique_ptr<PresetImage> DefaultImage() {
    auto model = std::make_unique<Model>();
    SetDefaultSettings(*model);
    auto image = std::make_unique<PresetImage>();
    CapturePreset(*model, *image);
    return image;
}

// The layout: fields by the model's names, one line per array of step values.
TEST(PresetJsonTest, DefaultsReadAsTheModelNamesThem) {
    const std::unique_ptr<PresetImage> image = DefaultImage();
    const std::string text = FormatPresetJson(*image);
    // With the 1 put before them, these make the 64 steps of a row.
    const std::string zeros63 = [] {
        std::string s;
        for (int i = 0; i < 63; ++i) {
            s += ", 0";
        }
        return s;
    }();
    for (const std::string& line :
         {std::string("{\n  \"patternMode\": 1,\n  \"startStep\": 0,\n  \"endStep\": 63,\n"
                      "  \"sendFlags\": {\n    \"Pitch\": 1,\n"),
          std::string(
              "    \"AccentLevel\": 1\n  },\n  \"triggerNote\": {\n    \"Audio In\": 45,\n"),
          std::string("    \"Slice\": 47\n  },\n  \"keys\": [\n    {\n      \"key\": 0,\n"
                      "      \"part\": 0,\n      \"bpm\": 100,\n      \"msPerStep\": 150,\n"
                      "      \"steps\": {\n        \"Pitch\": [64, 64, 64,"),
          "        \"StepOn\": [1" + zeros63 + "]\n      }\n    },\n",
          std::string("      \"key\": 127,\n      \"part\": 6,\n")}) {
        // Each fragment only has to occur somewhere, so this fixes the layout at the start, at the
        // section borders and at the last key, not the whole text.
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

struct RefusalCase {
    std::string name;
    std::function<void(json&)> change;  // applied to a valid document
    std::string error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusalCase.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class PresetJsonRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Each case changes a parsed copy of the valid document and writes it out again. The json type
// sorts object fields by name, so the text parsed here has them in another order than
// FormatPresetJson wrote, and the error must still name the changed one.
TEST_P(PresetJsonRefusalTest, NamesTheField) {
    const std::unique_ptr<PresetImage> image = DefaultImage();
    json document = json::parse(FormatPresetJson(*image));
    GetParam().change(document);
    const Result<std::unique_ptr<PresetImage>> parsed = ParsePresetJson(document.dump(1));
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), GetParam().error);
}

// Two numbers lie just past a border: 4294967296 is 2^32, whose low 32 bits are 0, and -2147483649
// is one below the smallest int32_t. Assigning to "bmp" adds a field, as operator[] creates what
// it doesn't find. Erasing index 127 drops the last key, and the swap puts key 2 at index 1, the
// place the error names.
INSTANTIATE_TEST_SUITE_P(
    Documents, PresetJsonRefusalTest,
    ::testing::Values(
        RefusalCase{"MissingBpm", [](json& d) { d["keys"][5].erase("bpm"); },
                    "keys[5].bpm: missing"},
        RefusalCase{"MissingSendFlag", [](json& d) { d["sendFlags"].erase("Roll"); },
                    "sendFlags.Roll: missing"},
        RefusalCase{"TooLargeForInt32",
                    [](json& d) { d["keys"][3]["steps"]["Pitch"][5] = 4294967296LL; },
                    "keys[3].steps.Pitch[5]: 4294967296 does not fit a signed 32-bit integer"},
        RefusalCase{"BelowInt32", [](json& d) { d["startStep"] = -2147483649LL; },
                    "startStep: -2147483649 does not fit a signed 32-bit integer"},
        RefusalCase{"HugeFloat", [](json& d) { d["triggerNote"]["Part 1"] = 1e30; },
                    "triggerNote.Part 1: 1e+30 does not fit a signed 32-bit integer"},
        RefusalCase{"Fraction", [](json& d) { d["endStep"] = 2.5; },
                    "endStep: expected an integer, found 2.5"},
        RefusalCase{"String", [](json& d) { d["patternMode"] = "1"; },
                    "patternMode: expected an integer, found a string"},
        RefusalCase{"UnknownField", [](json& d) { d["keys"][0]["bmp"] = 120; },
                    "keys[0].bmp: unknown field"},
        RefusalCase{"ShortSteps", [](json& d) { d["keys"][9]["steps"]["StepOn"].erase(0); },
                    "keys[9].steps.StepOn: expected 64 values, one per step, found 63"},
        RefusalCase{"MissingKey", [](json& d) { d["keys"].erase(127); },
                    "keys: expected 128 keys, found 127"},
        RefusalCase{"KeysOutOfOrder", [](json& d) { std::swap(d["keys"][1], d["keys"][2]); },
                    "keys[1].key: 2 where key 1 belongs: the keys are listed in order, 0 to 127"},
        RefusalCase{"NotAnObject", [](json& d) { d = json::array(); },
                    "the document: expected an object, found an array"}),
    [](const auto& info) { return info.param.name; });

// A number of a million digits: the refusal names its field and cuts it to a line.
TEST(PresetJsonTest, ANumberNoDoubleHoldsIsRefusedWithItsFieldAndCut) {
    // 10 + 999,990 digits make the 1,000,000 characters that the error reports.
    const std::string digits = "1234567890" + std::string(999'990, '7');
    const std::string text = FormatPresetJson(*DefaultImage());
    struct Case {
        std::string from, to, error;
    };
    const Case cases[] = {
        {"\"bpm\": 100", "\"bpm\": " + digits, "keys[0].bpm: "},
        {"\"StepOn\": [1, 0, 0", "\"StepOn\": [1, 0, " + digits, "keys[0].steps.StepOn[2]: "},
    };
    for (const Case& c : cases) {
        std::string changed = text;
        // The text is edited directly, because a json value can't hold such a number. The first
        // match is replaced, and it lies in keys[0], hence the index in the expected errors.
        changed.replace(changed.find(c.from), c.from.size(), c.to);
        const Result<std::unique_ptr<PresetImage>> parsed = ParsePresetJson(changed);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), c.error +
                                      "123456789077777777777777... (1,000,000 characters) "
                                      "does not fit a signed 32-bit integer");
    }
}

// A repeated field must be caught during parsing, since a finished json object holds just one
// value per name. 1E400 is beyond the range of a double, so the error quotes it as written, and it
// is reported ahead of the fields this short text lacks.
TEST(PresetJsonTest, MalformedTextAndDuplicateFieldsAreRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {"{\n  \"patternMode\": 1,\n  oops\n}",
         "parse error at line 3, column 3: syntax error while parsing object key - invalid "
         "literal; last read: '1,<U+000A>  o'; expected string literal"},
        {"",
         "parse error at line 1, column 1: syntax error while parsing value - unexpected "
         "end of input; expected '[', '{', or a literal"},
        {"{\"patternMode\": 1, \"patternMode\": 2}",
         "the field \"patternMode\" appears twice in one object"},
        {"{\"patternMode\": 1E400}", "patternMode: 1E400 does not fit a signed 32-bit integer"},
    };
    for (const auto& [text, error] : cases) {
        const Result<std::unique_ptr<PresetImage>> parsed = ParsePresetJson(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error(), error);
    }
}

// Nesting deeper than a preset's five levels is refused before the document is built (a
// 40 MB file of nested arrays once cost 1.5 GB), naming the line of the first bracket too
// deep; brackets inside strings do not count.
TEST(PresetJsonTest, NestingDeeperThanAPresetIsRefusedWithItsLine) {
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    const std::pair<std::string, std::string> cases[] = {
        {deep, "line 1: arrays and objects nest deeper than the 5 levels of a preset"},
        {"{\n \"keys\": [{\"steps\": {\"Pitch\": [0,\n\n[0]]}}]}",
         "line 4: arrays and objects nest deeper than the 5 levels of a preset"},
        {"{\"a\": {\"b\": {\"c\": {\"d\": {\n\"e\": {}}}}}}",
         "line 2: arrays and objects nest deeper than the 5 levels of a preset"},
        {"{\"keys\": [{\"steps\": {\"Pitch\": [\"[[{\\\"[{\"]}}]}", "patternMode: missing"},
    };
    for (const auto& [text, error] : cases) {
        const Result<std::unique_ptr<PresetImage>> parsed = ParsePresetJson(text);
        // Cut to 80 characters, as the first text has two million.
        ASSERT_FALSE(parsed) << text.substr(0, 80);
        EXPECT_EQ(parsed.error(), error);
    }
}

}  // namespace

}  // namespace keytrig::test
