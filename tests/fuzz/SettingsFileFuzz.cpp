// Any bytes as the settings file, read as the window program reads its remembered devices
// and channels: as bytes, never decoded into a variant. Checks: no crash; a value is never
// longer than the escapes of the file can make it; a whole number is a value that is there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "keytrig/app/SettingsFileValues.h"

namespace keytrig::test {

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr const char* kKeys[] = {"Devices/MidiIn",        "Devices/MidiOut",
                                 "Devices/MidiInChannel", "Devices/MidiOutChannel",
                                 "Settings/Clock",        "MidiIn"};

}  // namespace

int FuzzOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const app::SettingsFileValues values(text);
    // The key of the file's first line, whatever it is, besides the program's own.
    const std::string_view firstLine = text.substr(0, text.find('\n'));
    const std::string firstKey(firstLine.substr(0, firstLine.find('=')));
    for (const std::string& key :
         {std::string(kKeys[0]), std::string(kKeys[1]), std::string(kKeys[2]),
          std::string(kKeys[3]), std::string(kKeys[4]), std::string(kKeys[5]), firstKey}) {
        const std::optional<std::string> bytes = values.Bytes(key);
        Require(!bytes || bytes->size() <= 3 * size);  // an escape's character: 3 UTF-8 bytes
        const std::optional<int> number = values.Integer(key);
        Require(!number || bytes);
    }
    return 0;
}

}  // namespace keytrig::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return keytrig::test::FuzzOneInput(data, size);
}
