#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace keytrig::model {

// The status view's wording of a playing key, for every program that shows one. The texts
// are formatted into fixed storage; the view's draw list still copies them into strings.
inline constexpr std::size_t kKeyStatusTextSize = 96;
using KeyStatusText = std::array<char, kKeyStatusTextSize>;  // NUL-terminated

// "Key Number  60  (Note C5)": the key number right-aligned in three places and the note
// name with octave key / 12. Empty for a number outside 0..127.
KeyStatusText KeyText(int32_t key);

// "The Audio In Part", "Part 1" ... "The Slice Part" for parts 0..10, else "No Part".
std::string_view PartText(int32_t part);

// "   :::   Sending a Pattern That Plays Part 1 at 100 BPM".
KeyStatusText PatternText(int32_t part, int32_t bpm);

}  // namespace keytrig::model
