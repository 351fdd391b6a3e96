// Any bytes from a later start on the hand-over socket, as they arrived so far; the first
// byte's low bit says whether more are waiting. Checks: no crash; a message taken is the
// whole of what came, one absolute name (or none) of at most kMaxHandOverBytes bytes with
// no NUL, and its newline; an incomplete one has no newline and is not too long yet; every
// refusal says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "keytrig/app/HandOverMessage.h"

namespace keytrig::test {

using namespace app;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

int FuzzOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool moreWaiting = (data[0] & 1) != 0;
    const std::string_view received(reinterpret_cast<const char*>(data + 1), size - 1);
    const HandOverRead read = ReadHandOver(received, moreWaiting);
    const auto longest = static_cast<std::size_t>(kMaxHandOverBytes);
    switch (read.state) {
        case HandOverRead::State::Taken:
            Require(!moreWaiting && received.size() == read.path.size() + 1 &&
                    received.back() == '\n' && received.substr(0, read.path.size()) == read.path);
            Require(read.path.size() <= longest && read.path.find('\0') == std::string::npos);
            Require(read.path.empty() || read.path.front() == '/');
            break;
        case HandOverRead::State::Incomplete:
            Require(received.find('\n') == std::string_view::npos && received.size() <= longest);
            break;
        case HandOverRead::State::Refused:
            Require(read.reason != nullptr && read.path.empty());
            break;
    }
    return 0;
}

}  // namespace keytrig::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return keytrig::test::FuzzOneInput(data, size);
}
