/*
 * Formats the status texts of a key and its pattern into fixed arrays, and picks part names from a
 * table. The key and part numbers are checked before they index a table: KeyText answers a bad one
 * with an empty text, PartText with a fallback name that PatternText then prints.
 */
#include "keytrig/model/StatusTexts.h"

#include <cstdio>

#include "keytrig/model/StepParam.h"

namespace keytrig::model {

namespace {

// By key mod 12; arguments: key number, octave.
constexpr std::array<const char*, 12> kKeyFormats = {
    "Key Number %3ld  (Note C%d)",  "Key Number %3ld  (Note C#%d)", "Key Number %3ld  (Note  D%d)",
    "Key Number %3ld  (Note D#%d)", "Key Number %3ld  (Note  E%d)", "Key Number %3ld  (Note  F%d)",
    "Key Number %3ld  (Note F#%d)", "Key Number %3ld  (Note  G%d)", "Key Number %3ld  (Note G#%d)",
    "Key Number %3ld  (Note  A%d)", "Key Number %3ld  (Note A#%d)", "Key Number %3ld  (Note  B%d)",
};

constexpr std::array<std::string_view, kPartCount> kPartTexts = {
    "The Audio In Part", "Part 1",  "Part 2",  "Part 3",  "Part 4",        "Part 5",
    "Part 6A",           "Part 6B", "Part 7A", "Part 7B", "The Slice Part"};

constexpr const char* kPatternFormat = "   :::   Sending a Pattern That Plays %.*s at %d BPM";

}  // namespace

KeyStatusText KeyText(int32_t key) {
    // Zero-filled, so a rejected key already has its empty, NUL-terminated text.
    KeyStatusText text{};
    if (IsKey(key)) {
        // Key 61 takes format 61 % 12 = 1, C#, and octave 61 / 12 = 5.
        std::snprintf(text.data(), text.size(), kKeyFormats[static_cast<std::size_t>(key % 12)],
                      static_cast<long>(key), static_cast<int>(key / 12));
    }
    return text;
}

std::string_view PartText(int32_t part) {
    return IsPart(part) ? kPartTexts[static_cast<std::size_t>(part)] : "No Part";
}

KeyStatusText PatternText(int32_t part, int32_t bpm) {
    KeyStatusText text{};
    const std::string_view name = PartText(part);
    // A string_view need not end in a NUL, so %.*s is given the length, which it expects as an
    // int.
    std::snprintf(text.data(), text.size(), kPatternFormat, static_cast<int>(name.size()),
                  name.data(), static_cast<int>(bpm));
    return text;
}

}  // namespace keytrig::model
