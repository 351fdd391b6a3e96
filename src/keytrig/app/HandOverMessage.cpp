#include "keytrig/app/HandOverMessage.h"

namespace keytrig::app {

// Judges all bytes received so far, from scratch at each call, so it keeps no state between calls.
HandOverRead ReadHandOver(std::string_view received, bool moreWaiting) {
    using State = HandOverRead::State;
    const std::size_t end = received.find('\n');
    const auto longest = static_cast<std::size_t>(kMaxHandOverBytes);
    if (end == std::string_view::npos) {
        // With no newline yet, 4096 bytes may still become a valid message, but 4097 cannot.
        return received.size() > longest ? HandOverRead{State::Refused, {}, "too long"}
                                         : HandOverRead{};
    }
    if (end > longest) {
        return {State::Refused, {}, "too long"};
    }
    // The newline must be the last byte, both in the buffer and on the connection.
    if (end + 1 != received.size() || moreWaiting) {
        return {State::Refused, {}, "more than one message"};
    }
    const std::string_view message = received.substr(0, end);
    if (message.find('\0') != std::string_view::npos) {
        return {State::Refused, {}, "a NUL byte"};
    }
    if (!message.empty() && message.front() != '/') {
        return {State::Refused, {}, "not an absolute file name"};
    }
    return {State::Taken, std::string(message), nullptr};
}

}  // namespace keytrig::app
