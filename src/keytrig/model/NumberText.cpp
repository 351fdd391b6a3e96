/*
 * Builds the number texts by plain string work; the integer overload of WithThousands hands its
 * digits to the string_view one.
 */
#include "keytrig/model/NumberText.h"

#include <algorithm>
#include <cstdio>

namespace keytrig::model {

std::string WithThousands(std::size_t number) {
    return WithThousands(std::string_view(std::to_string(number)));
}

std::string WithThousands(std::string_view number) {
    const std::size_t sign = !number.empty() && number[0] == '-' ? 1 : 0;
    // Without a point, find gives npos and min turns it into the length: all digits are whole
    // part.
    const std::size_t point = std::min(number.find('.'), number.size());
    std::string out(number.substr(0, sign));
    for (std::size_t i = sign; i < point; ++i) {
        // point - i digits are still to come: 591484 gets its comma at i = 3.
        if (i > sign && (point - i) % 3 == 0) {
            out += ',';
        }
        out += number[i];
    }
    out += number.substr(point);
    return out;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x", static_cast<unsigned>(value));
    return text;
}

}  // namespace keytrig::model
