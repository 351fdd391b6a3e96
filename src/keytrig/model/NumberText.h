#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace keytrig::model {

// Numbers as the messages for the user write them.

// 591484 -> "591,484"
std::string WithThousands(std::size_t number);

// A comma every three digits of the whole part of a number already written out, its sign
// and fraction kept: "-17436" -> "-17,436", "6055.68" -> "6,055.68".
std::string WithThousands(std::string_view number);

// At least two lower-case hexadecimal digits: 0x9 -> "09", 0x1ff -> "1ff".
std::string Hex(std::uint32_t value);

}  // namespace keytrig::model
