#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "keytrig/clock/EngineClock.h"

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

// A bounded wait for the engine clock to move on by `ms`: the engine had its chances to act.
inline bool LetTicksPass(int ms) {
    const int32_t until = engine::EngineClockMs() + ms;
    return WaitFor([&] { return engine::EngineClockMs() >= until; });
}

}  // namespace keytrig::test
