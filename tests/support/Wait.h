#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "keytrig/clock/TickTime.h"

namespace keytrig::test {

// Polls until the condition holds or the bound runs out; returns the condition.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A bounded wait for `ms` of the engine clock's time base: the engine had its chances to act.
inline bool LetTicksPass(int ms) {
    const int64_t until = clock::MonotonicNowNs() + int64_t{ms} * 1'000'000;
    return WaitFor([&] { return clock::MonotonicNowNs() >= until; });
}

}  // namespace keytrig::test
