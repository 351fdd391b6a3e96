#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keytrig::app {

// The values of a settings file in the INI form Qt writes, read as the bytes they stand for
// and never decoded into a variant of any type: Qt's own reading turns "@Variant(...)" into
// whatever it describes, which a hand-edited file can make a list of four billion entries.
// Plain C++: the file's bytes in, each value's bytes out.
class SettingsFileValues {
  public:
    // Files longer than this are read no further (a settings file is a few hundred bytes).
    static constexpr std::size_t kMaxBytes = 1 << 20;

    explicit SettingsFileValues(std::string_view text);

    // The value of "Section/Key" (a key before any section, or in [General], as "Key"),
    // the last of several: a plain string (Qt's quotes and backslash escapes undone, an
    // escaped character as UTF-8, other bytes as they are) or "@ByteArray(...)" (its
    // bytes). Nothing for a key that is not there, a list, or a value of another type.
    std::optional<std::string> Bytes(std::string_view key) const;
    // A plain value that is a whole number of int's range, as Qt writes one.
    std::optional<int> Integer(std::string_view key) const;

  private:
    struct Entry {
        std::string key;  // "Section/Key"
        std::string raw;  // the text after '=', trimmed
    };
    std::vector<Entry> entries_;
};

}  // namespace keytrig::app
