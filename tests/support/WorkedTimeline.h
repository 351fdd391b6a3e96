#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "MidiBytes.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::test {

struct Input {
    int status, key, velocity;
};

struct Expectation {
    MidiList sent;
    std::optional<int> loopCount;  // after the tick
};

// One key at 100 BPM (150 ms steps) playing steps 1..4 with steps 1 and 3 on, for each
// pattern mode: the inputs fed just before their ticks and what each tick sends. Every
// tick up to lastTick that is not listed sends nothing.
struct TimelineCase {
    std::string name;
    int key;
    model::PatternMode mode;
    std::map<int, std::vector<Input>> inputs;
    std::map<int, Expectation> expected;
    int lastTick;
};

inline constexpr int kTimelineEndStep = 3;       // steps 1..4
inline constexpr int kTimelineSecondOnStep = 2;  // step 3, besides step 1

const std::vector<TimelineCase>& WorkedTimelineCases();

void PrintTo(const TimelineCase& c, std::ostream* out);

}  // namespace keytrig::test
