// Any text: the parser either refuses it with "line N: ..." or yields messages in time
// order whose every line the writer formats and the parser reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "keytrig/io/EventText.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace io;

int FuzzOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Result<std::vector<TimedMessage>> events = ParseEventText(text);
    if (!events) {
        if (events.error().rfind("line ", 0) != 0) {
            __builtin_trap();
        }
        return 0;
    }
    std::string written;
    for (const TimedMessage& event : *events) {
        written += FormatEventLine(event.ms, event.message);
    }
    const Result<std::vector<TimedMessage>> back = ParseEventText(written);
    if (!back || *back != *events) {
        __builtin_trap();
    }
    return 0;
}

}  // namespace keytrig::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return keytrig::test::FuzzOneInput(data, size);
}
