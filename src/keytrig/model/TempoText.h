#pragma once

#include <cstdint>
#include <string>

namespace keytrig::model {

// A tempo in tenths of a BPM as the program writes it: "120.0".
inline std::string TempoText(int64_t tenths) {
    const bool negative = tenths < 0;
    const int64_t magnitude = negative ? -tenths : tenths;
    return (negative ? "-" : "") + std::to_string(magnitude / 10) + "." +
           std::to_string(magnitude % 10);
}

}  // namespace keytrig::model
