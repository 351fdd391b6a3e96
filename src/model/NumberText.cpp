/*
 * Formats unsigned numbers as text, without shared state.
 */
#include "NumberText.h"

#include <cstdio>

namespace keytrig::model {

std::string WithThousands(std::size_t number) {
    std::string digits = std::to_string(number);
    // Works from the right so that pending positions stay valid: 1234567 gets commas at 4, then 1.
    // Signed, because short numbers start at or below 0.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x", static_cast<unsigned>(value));
    return text;
}

}  // namespace keytrig::model
