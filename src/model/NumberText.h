#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace keytrig::model {

// Numbers as the messages for the user write them.

// 591484 -> "591,484"
std::string WithThousands(std::size_t number);

// At least two lower-case hexadecimal digits: 0x9 -> "09", 0x1ff -> "1ff".
std::string Hex(std::uint32_t value);

}  // namespace keytrig::model
