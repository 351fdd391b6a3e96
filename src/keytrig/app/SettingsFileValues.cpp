/*
 * Splits an INI text into keys and raw values once, in the constructor, and interprets a value
 * only when it is asked for. Bytes finds the entry, has Unescape turn its raw text into units that
 * remember whether an escape gave them, then strips or refuses the "@" forms and writes the units
 * out; Integer parses what Bytes returns. Malformed text raises no error: a line without "=" is
 * skipped, and a value that cannot be used comes back as nullopt. The entries are copies, so the
 * caller's text need not outlive the constructor.
 */
#include "keytrig/app/SettingsFileValues.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace keytrig::app {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// One character of an unescaped value: a byte of the file as it is, or a character an
// escape gave (a UTF-16 code unit, as Qt keeps it).
struct Unit {
    uint16_t value;
    bool escaped;
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Qt's unescaping of a value: quotes toggle, backslash escapes (\a \b \f \n \r \t \v \" \?
// \' \\, \x and hex digits, \ and octal digits; any other escaped character is dropped),
// unquoted trailing blanks cut. False for a list (a comma outside quotes).
bool Unescape(std::string_view raw, std::vector<Unit>& units) {
    static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                           {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                           {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    bool quoted = false;
    bool anyQuote = false;
    std::size_t keep = 0;  // blanks before this stay when trailing ones are cut
    std::size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i++];
        if (c == '"') {
            quoted = !quoted;
            anyQuote = true;
            keep = units.size();
            continue;
        }
        // Only a comma outside quotes makes a list: a,b is refused, while "a,b" in quotes is one
        // string.
        if (c == ',' && !quoted) {
            return false;
        }
        if (c != '\\') {
            units.push_back({static_cast<uint8_t>(c), false});
            if (quoted) {
                keep = units.size();
            }
            continue;
        }
        if (i >= raw.size()) {
            break;
        }
        const char e = raw[i++];
        bool known = false;
        for (const auto& escape : kEscapes) {
            if (e == escape[0]) {
                units.push_back({static_cast<uint8_t>(escape[1]), true});
                known = true;
            }
        }
        // Takes all the hex digits that follow, not just two, and keeps the low 16 bits: \x41b is
        // the one unit 0x41B, not "A" and then "b". An x without a hex digit after it gives
        // nothing.
        if (!known && e == 'x' && i < raw.size() && HexValue(raw[i]) >= 0) {
            uint16_t value = 0;
            for (; i < raw.size() && HexValue(raw[i]) >= 0; ++i) {
                value = static_cast<uint16_t>(value << 4 | HexValue(raw[i]));
            }
            units.push_back({value, true});
        } else if (!known && e >= '0' && e <= '7') {
            // \101 goes through 1, 8 and 65 and so gives "A".
            auto value = static_cast<uint16_t>(e - '0');
            for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '7'; ++i) {
                value = static_cast<uint16_t>(value << 3 | (raw[i] - '0'));
            }
            units.push_back({value, true});
        }
        keep = units.size();
    }
    // A quote anywhere in the value keeps all its blanks. Without one the cut stops at keep, which
    // stands just after the last escape.
    if (!anyQuote) {
        while (units.size() > keep && !units.back().escaped &&
               (units.back().value == ' ' || units.back().value == '\t')) {
            units.pop_back();
        }
    }
    return true;
}

bool StartsWith(const std::vector<Unit>& units, std::string_view prefix) {
    if (units.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (units[i].value != static_cast<uint8_t>(prefix[i])) {
            return false;
        }
    }
    return true;
}

// Encodes one UTF-16 unit by itself in one to three bytes: 0xE9 gives C3 A9, and 0x20AC gives E2
// 82 AC.
void PutUtf8(uint16_t unit, std::string& out) {
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | unit >> 6);
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | unit >> 12);
        out += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

}  // namespace

SettingsFileValues::SettingsFileValues(std::string_view text) {
    text = text.substr(0, kMaxBytes);
    std::string section;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = Trimmed(text.substr(0, end));
        // The last line may have no newline. Without the min, remove_prefix would be asked for
        // more than is left, which is undefined behaviour.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // In "[Midi]" the bracket is at 5, so the 4 characters from 1 are the name. With no
            // closing bracket the rest of the line is.
            const std::size_t close = line.find(']');
            section = std::string(
                line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
            if (section == "General") {
                section.clear();
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view name = Trimmed(line.substr(0, equals));
        // Names are kept as the file spells them, and Bytes compares them byte for byte, so case
        // counts.
        entries_.push_back({section.empty() ? std::string(name) : section + "/" + std::string(name),
                            std::string(Trimmed(line.substr(equals + 1)))});
    }
}

std::optional<std::string> SettingsFileValues::Bytes(std::string_view key) const {
    const auto entry = std::find_if(entries_.rbegin(), entries_.rend(),
                                    [&](const Entry& e) { return e.key == key; });
    std::vector<Unit> units;
    if (entry == entries_.rend() || !Unescape(entry->raw, units)) {
        return std::nullopt;
    }
    std::string bytes;
    // The loop starts after the 11 characters of the prefix and stops before the closing bracket.
    // Each unit becomes one byte, escaped or not, so \xe9 gives the single byte E9 here; a unit
    // above 0xFF fits no byte and becomes "?".
    if (StartsWith(units, "@ByteArray(") && !units.empty() && units.back().value == ')') {
        for (std::size_t i = 11; i + 1 < units.size(); ++i) {
            bytes += static_cast<char>(units[i].value <= 0xFF ? units[i].value : '?');
        }
        return bytes;
    }
    std::size_t from = 0;
    // A doubled "@" stands for a single one at the start of a plain string: "@@home" gives
    // "@home".
    if (StartsWith(units, "@@")) {
        from = 1;
    } else if (StartsWith(units, "@String(") && units.back().value == ')') {
        from = 8;
        units.pop_back();
    } else if (!units.empty() && units.back().value == ')' &&
               (StartsWith(units, "@Variant(") || StartsWith(units, "@DateTime(") ||
                StartsWith(units, "@Rect(") || StartsWith(units, "@Size(") ||
                StartsWith(units, "@Point(") || StartsWith(units, "@Invalid("))) {
        return std::nullopt;  // another type than a string
    }
    for (std::size_t i = from; i < units.size(); ++i) {
        if (units[i].escaped) {
            // In a string \xe9 comes out as C3 A9, while unescaped bytes pass unchanged, so text
            // that is UTF-8 in the file stays so.
            PutUtf8(units[i].value, bytes);
        } else {
            bytes += static_cast<char>(units[i].value);
        }
    }
    return bytes;
}

std::optional<int> SettingsFileValues::Integer(std::string_view key) const {
    const std::optional<std::string> text = Bytes(key);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    int value = 0;
    // from_chars accepts a minus sign but no plus sign, so a leading "+" is stepped over.
    const char* first = text->data() + (text->front() == '+' ? 1 : 0);
    const char* last = text->data() + text->size();
    const auto [end, error] = std::from_chars(first, last, value);
    // The number must fit an int and use up the whole text: "3000000000", "12px" and a lone "+"
    // all give nullopt.
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

}  // namespace keytrig::app
