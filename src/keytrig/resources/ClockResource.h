#pragma once

#include <string_view>

#include "keytrig/resources/CommandIds.h"
#include "keytrig/resources/MenuResource.h"

namespace keytrig::resources {

// "Pattern Settings > Clock": ids of their own, clear of every other range.
inline constexpr CommandRange kClockSourceCommands{34700, 34702};  // Free, Internal, Follow
inline constexpr CommandRange kLaunchCommands{34703, 34706};       // pulse, 16th, beat, bar
inline constexpr int kSendClockCommand = 34707;
inline constexpr int kClockTempoCommand = 34708;
inline constexpr int kStartClockCommand = 34709;
inline constexpr int kStopClockCommand = 34710;
inline constexpr int kStartStopClockCommand = 34711;                  // Ctrl+Space
inline constexpr CommandRange kClockSmoothingCommands{34712, 34717};  // 0..5 ms
inline constexpr CommandRange kClockCommands{kClockSourceCommands.first,
                                             kClockSmoothingCommands.last};

// The launch grid, in pulses, of item kLaunchCommands.first + i.
inline constexpr int kLaunchPulses[] = {1, 6, 24, 96};

// The Clock submenu.
MenuNode ClockMenu();

// The status-bar prompt of a clock item (and, after "\n", its short name); empty for
// other ids.
std::string_view ClockPrompt(int commandId);

}  // namespace keytrig::resources
