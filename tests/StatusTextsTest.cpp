/*
 * Compares status texts, character for character, with the strings expected for keys, parts and
 * tempos. Both tests walk a table of inputs that includes values outside the valid range.
 */
#include <gtest/gtest.h>

#include <string>

#include "keytrig/model/StatusTexts.h"

namespace keytrig::test {

using namespace model;

namespace {

// The octave is key / 12 and the note key % 12: 70 = 5 * 12 + 10 gives A#5. The spacing is part of
// the format: D, G and B have two spaces before them, C and the sharps one. Keys outside 0 to 127
// give an empty text.
TEST(StatusTextsTest, KeyTextUsesTheFormatOfItsNoteAndOctaveKeyOverTwelve) {
    const std::pair<int, std::string> cases[] = {
        {0, "Key Number   0  (Note C0)"},
        {1, "Key Number   1  (Note C#0)"},
        {2, "Key Number   2  (Note  D0)"},
        {11, "Key Number  11  (Note  B0)"},
        {60, "Key Number  60  (Note C5)"},
        {70, "Key Number  70  (Note A#5)"},
        {127, "Key Number 127  (Note  G10)"},
        {128, ""},
        {-1, ""},
    };
    for (const auto& [key, text] : cases) {
        EXPECT_EQ(std::string(KeyText(key).data()), text) << key;
    }
}

// An unknown part number reads "No Part", while the tempo is printed as given, even when negative
// or at the limit of int.
TEST(StatusTextsTest, PatternTextNamesThePartAndTempo) {
    const struct {
        int part, bpm;
        std::string text;
    } cases[] = {
        {0, 100, "   :::   Sending a Pattern That Plays The Audio In Part at 100 BPM"},
        {6, 120, "   :::   Sending a Pattern That Plays Part 6A at 120 BPM"},
        {10, 300, "   :::   Sending a Pattern That Plays The Slice Part at 300 BPM"},
        {11, -5, "   :::   Sending a Pattern That Plays No Part at -5 BPM"},
        {-2147483647 - 1, 2147483647,
         "   :::   Sending a Pattern That Plays No Part at 2147483647 BPM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(PatternText(c.part, c.bpm).data()), c.text);
    }
    EXPECT_EQ(PartText(9), "Part 7B");
}

}  // namespace

}  // namespace keytrig::test
