#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "keytrig/cli/ClockOptions.h"
#include "keytrig/model/Result.h"

namespace keytrig::cli {

// Without --duration a render lasts until 1,000 ms past the last input event; a
// performance that would make that longer than this must give --duration.
inline constexpr int64_t kLongestDefaultRenderMs = 86'400'000;  // 24 hours

struct RenderCommandOptions {
    std::string preset;
    std::string performance;  // a Standard MIDI File, or
    std::string events;       // event text; exactly one of the two
    std::string output;       // a MIDI file to write, or empty
    bool text = false;        // event text on the text stream; also when no output is given
    std::optional<int64_t> durationMs;
    // Override the preset's pattern settings: mode 0..2, steps 1..64 as in the menus.
    std::optional<int32_t> patternMode;
    std::optional<int32_t> startStep;
    std::optional<int32_t> endStep;
    int32_t inChannel = 1;
    int32_t outChannel = 1;
    bool changedOnly = false;
    ClockOptionText clock;
};

// render: what the engine sends for the performance, computed offline.
model::Outcome RunRender(const RenderCommandOptions& options, std::ostream& text,
                         std::ostream& notes);

}  // namespace keytrig::cli
