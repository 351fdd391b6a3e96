/*
 * Turns a backend's raw device name into valid UTF-8 for display. DisplayDeviceName takes one code
 * point at a time from Decode, drops those IsControl matches and lets Append encode the rest
 * again. Decode moves the shared index on by at least one byte on every path, which is what ends
 * the loop.
 */
#include "keytrig/midi/port/DeviceName.h"

#include <cstdint>
#include <cstring>

namespace keytrig::midi {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at text[i..]; a malformed one yields U+FFFD and consumes
// one byte, as decoders usually do.
char32_t Decode(const unsigned char* text, std::size_t length, std::size_t& i) {
    const unsigned char lead = text[i];
    int extra;
    char32_t cp;
    char32_t minimum;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // The last continuation byte would sit at i + extra, so this check keeps the loop below inside
    // the text.
    if (i + static_cast<std::size_t>(extra) >= length) {  // cut short
        ++i;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char next = text[i + static_cast<std::size_t>(k)];
        if ((next & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 3 and gives 3 * 64 + 0x29 =
        // 0xE9.
        cp = (cp << 6) | (next & 0x3F);
    }
    // Refuses overlong forms (C0 80 would give 0, below 0x80), surrogates and values past
    // Unicode's end.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

bool IsControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

void Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
}  // namespace

std::string DisplayDeviceName(const char* name) {
    std::string out;
    if (name == nullptr) {
        return out;
    }
    const auto* text = reinterpret_cast<const unsigned char*>(name);
    const std::size_t length = std::strlen(name);
    int characters = 0;
    // The limit counts code points kept, not bytes, so a sequence is never cut and removed control
    // characters use up none of it.
    for (std::size_t i = 0; i < length && characters < kMaxDeviceNameLength;) {
        const char32_t cp = Decode(text, length, i);
        if (!IsControl(cp)) {
            Append(out, cp);
            ++characters;
        }
    }
    return out;
}

}  // namespace keytrig::midi
