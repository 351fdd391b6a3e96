/*
 * Describes the clock commands in one table and derives both the submenu and the status-bar
 * prompts from it. The menu picks entries by their position in the table, while prompts are found
 * by command id. Adding or moving an entry therefore means adjusting the indices in ClockMenu and
 * kFirstSmoothingItem as well.
 */
#include "keytrig/resources/ClockResource.h"

#include <array>

namespace keytrig::resources {

namespace {
struct ClockItem {
    int id;
    std::string_view text;
    std::string_view prompt;
};

// Positions 0 to 2 are the sources, 3 to 6 the launch grids, 7 to 11 the single commands and 12 to
// 17 the smoothing steps. Launch and smoothing entries take their ids as an offset from the
// range's first id, in the order of the items.
constexpr std::array kClockPrompts{
    ClockItem{kClockSourceCommands.first, "Free (Each Key At Its Own Tempo)",
              "Play each key at its own tempo, started at once\nFree"},
    ClockItem{kClockSourceCommands.first + 1, "Internal Clock",
              "Play the keys on Keytrig's own master tempo, each key starting on the launch "
              "grid\nInternal Clock"},
    ClockItem{kClockSourceCommands.first + 2, "Follow MIDI Clock",
              "Play the keys on the tempo, Start, Stop and Continue of the MIDI clock arriving "
              "on the Midi In device\nFollow MIDI Clock"},
    ClockItem{kLaunchCommands.first, "Next Pulse",
              "A key that starts plays its first step on the next clock pulse\nNext Pulse"},
    ClockItem{kLaunchCommands.first + 1, "Next 16th",
              "A key that starts plays its first step on the next sixteenth note\nNext 16th"},
    ClockItem{kLaunchCommands.first + 2, "Next Beat",
              "A key that starts plays its first step on the next beat\nNext Beat"},
    ClockItem{kLaunchCommands.first + 3, "Next Bar",
              "A key that starts plays its first step on the next bar (4/4)\nNext Bar"},
    ClockItem{kSendClockCommand, "Send MIDI Clock",
              "Send MIDI clock, Start, Stop and Continue on the Midi Out device, at the master "
              "tempo or as followed\nSend MIDI Clock"},
    ClockItem{kClockTempoCommand, "Clock Tempo...",
              "Set the master tempo of the internal clock, 20.0 to 300.0 BPM\nClock Tempo"},
    ClockItem{kStartClockCommand, "Start Clock\tCtrl+Space",
              "Start the internal clock from its first beat; every key that is on starts "
              "again\nStart Clock"},
    ClockItem{kStopClockCommand, "Stop Clock\tCtrl+Space",
              "Stop the internal clock; the keys stay on and wait\nStop Clock"},
    ClockItem{kStartStopClockCommand, "", "Start or stop the internal clock\nStart or Stop Clock"},
    ClockItem{kClockSmoothingCommands.first, "Off (At Each Pulse)",
              "Play steps and pass pulses on as they arrive: the source's jitter passes "
              "through\nClock Smoothing Off"},
    ClockItem{kClockSmoothingCommands.first + 1, "1 ms",
              "Play at the estimated ideal time + 1 ms: jitter below 1 ms comes out even\n"
              "Clock Smoothing 1 ms"},
    ClockItem{kClockSmoothingCommands.first + 2, "2 ms",
              "Play at the estimated ideal time + 2 ms: jitter below 2 ms comes out even\n"
              "Clock Smoothing 2 ms"},
    ClockItem{kClockSmoothingCommands.first + 3, "3 ms",
              "Play at the estimated ideal time + 3 ms: jitter below 3 ms comes out even\n"
              "Clock Smoothing 3 ms"},
    ClockItem{kClockSmoothingCommands.first + 4, "4 ms",
              "Play at the estimated ideal time + 4 ms: jitter below 4 ms comes out even\n"
              "Clock Smoothing 4 ms"},
    ClockItem{kClockSmoothingCommands.first + 5, "5 ms",
              "Play at the estimated ideal time + 5 ms: jitter below 5 ms comes out even\n"
              "Clock Smoothing 5 ms"},
};

// Position of "Off (At Each Pulse)" in kClockPrompts; the entry for n ms is at 12 + n, so 3 ms is
// at 15.
constexpr int kFirstSmoothingItem = 12;

// `index` is a position in kClockPrompts, not a command id, and is not checked against the table's
// size. The text is copied into the node.
MenuNode Item(int index, bool checked = false) {
    const ClockItem& item = kClockPrompts[static_cast<std::size_t>(index)];
    return {MenuNode::Kind::Item, std::string(item.text), item.id, checked, false, {}};
}
MenuNode Separator() {
    return {MenuNode::Kind::Separator, {}, 0, false, false, {}};
}
}  // namespace

MenuNode ClockMenu() {
    // The check marks set in this function are the starting state: Free, Next 16th and smoothing
    // off.
    std::vector<MenuNode> launch = {Item(3), Item(4, true), Item(5), Item(6)};
    std::vector<MenuNode> smoothing;
    // The range's count of 6 gives positions 12 to 17. A longer range needs as many new table
    // entries, or Item would read past the end.
    for (int ms = 0; ms < kClockSmoothingCommands.Count(); ++ms) {
        smoothing.push_back(Item(kFirstSmoothingItem + ms, ms == 0));
    }
    // Position 11, the start/stop toggle, is left out: its text is empty, and it is reached by its
    // accelerator. It stays in the table for its prompt.
    return {
        MenuNode::Kind::Popup,
        "Clock",
        0,
        false,
        false,
        {Item(0, true), Item(1), Item(2), Separator(),
         MenuNode{MenuNode::Kind::Popup, "Launch On", 0, false, false, std::move(launch)},
         MenuNode{MenuNode::Kind::Popup, "Clock Smoothing", 0, false, false, std::move(smoothing)},
         Item(7), Item(8), Item(9), Item(10)}};
}

// Returns the whole string with the "\n" and the short name, which the caller has to split. The
// view refers to static text and stays valid.
std::string_view ClockPrompt(int commandId) {
    for (const ClockItem& item : kClockPrompts) {
        if (item.id == commandId) {
            return item.prompt;
        }
    }
    return {};
}

}  // namespace keytrig::resources
