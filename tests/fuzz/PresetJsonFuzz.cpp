// Any text: the JSON reader either refuses it with a one-line message naming what is
// wrong, or yields a preset that writes back to the same text it reads again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "keytrig/io/PresetJson.h"

namespace keytrig::test {

using namespace model;
using namespace io;

int FuzzOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Result<std::unique_ptr<PresetImage>> image = ParsePresetJson(text);
    if (!image) {
        if (image.error().empty() || image.error().find('\n') != std::string::npos) {
            __builtin_trap();
        }
        return 0;
    }
    const std::string written = FormatPresetJson(**image);
    const Result<std::unique_ptr<PresetImage>> again = ParsePresetJson(written);
    if (!again || !(**again == **image)) {
        __builtin_trap();
    }
    return 0;
}

}  // namespace keytrig::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return keytrig::test::FuzzOneInput(data, size);
}
