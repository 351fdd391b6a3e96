#pragma once

#include <string>
#include <string_view>

namespace keytrig::app {

// The message a later start hands to the running program: the file's absolute name as
// its bytes (or nothing, to bring the window to the front only), then a newline.

// At most this many bytes before the newline.
inline constexpr int kMaxHandOverBytes = 4096;

// What the running program makes of the bytes that have arrived. Whatever arrives is
// untrusted: one message of at most kMaxHandOverBytes bytes and its newline, no NUL, an
// absolute file name; anything else is refused with the reason.
struct HandOverRead {
    enum class State { Incomplete, Taken, Refused };
    State state = State::Incomplete;
    std::string path;              // Taken: the name's bytes, empty for the window only
    const char* reason = nullptr;  // Refused: why
};

// `received`: every byte so far; `moreWaiting`: whether more are waiting to be read.
HandOverRead ReadHandOver(std::string_view received, bool moreWaiting);

}  // namespace keytrig::app
