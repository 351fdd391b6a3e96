// Any bytes: the reader either refuses them with a one-line message or yields channel
// messages in time order with data bytes below 0x80.
#include <cstddef>
#include <cstdint>

#include "keytrig/io/SmfReader.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace io;

int FuzzOneInput(const uint8_t* data, std::size_t size) {
    const Result<SmfSequence> sequence = ReadSmf({data, size});
    if (!sequence) {
        if (sequence.error().empty() || sequence.error().find('\n') != std::string::npos) {
            __builtin_trap();
        }
        return 0;
    }
    int64_t previous = 0;
    for (const SmfEvent& event : sequence->events) {
        const uint32_t status = midi::MessageStatus(event.message);
        if (event.time < previous || status < 0x80 || status >= 0xF0 ||
            midi::MessageData1(event.message) > 0x7F || midi::MessageData2(event.message) > 0x7F ||
            event.track < 0 || event.track >= sequence->trackCount ||
            sequence->FlooredMs(event) > kMaxEventMs) {
            __builtin_trap();
        }
        previous = event.time;
    }
    return 0;
}

}  // namespace keytrig::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return keytrig::test::FuzzOneInput(data, size);
}
