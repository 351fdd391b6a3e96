// Any bytes: the reader either refuses them with a one-line message or yields, in time
// order, channel messages with data bytes below 0x80, the real-time messages and song
// position pointers the file keeps as F7 escapes (a real-time message with no data bytes,
// a song position with two below 0x80), and nothing else.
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
        const int status = midi::MessageStatus(event.message);
        const int data1 = midi::MessageData1(event.message);
        const int data2 = midi::MessageData2(event.message);
        const bool channel = status >= 0x80 && status < 0xF0;
        const bool realTime = status >= 0xF8 && data1 == 0 && data2 == 0;
        const bool songPosition = status == 0xF2;
        if (event.time < previous || !(channel || realTime || songPosition) || data1 > 0x7F ||
            data2 > 0x7F || event.track < 0 || event.track >= sequence->trackCount ||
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
