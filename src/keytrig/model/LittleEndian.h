#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace keytrig::model {

// Byte order spelled out, so the bytes are the same on every machine.
inline void StoreLittleEndian32(std::uint8_t* bytes, int32_t value) {
    const auto word = static_cast<uint32_t>(value);
    bytes[0] = static_cast<std::uint8_t>(word);
    bytes[1] = static_cast<std::uint8_t>(word >> 8);
    bytes[2] = static_cast<std::uint8_t>(word >> 16);
    bytes[3] = static_cast<std::uint8_t>(word >> 24);
}

inline int32_t LoadLittleEndian32(const std::uint8_t* bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        int32_t value;  // one load, where a sanitizer checks each byte of the other form
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
}

}  // namespace keytrig::model
