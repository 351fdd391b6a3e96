/*
 * Turns a snapshot into a list of texts with row, column and ink, without measuring or drawing
 * anything. Rows are fixed down to the pattern settings; under a clock its lines follow them and
 * what comes after moves down by kClockRows. StatusBandRows and StatusFirstKeyRow apply that same
 * shift, so whoever fills the band or counts rows stays in step with the list.
 */
#include "keytrig/ui/StatusViewLayout.h"

#include <array>
#include <string>

#include "keytrig/model/ClockSettings.h"
#include "keytrig/model/StatusTexts.h"

namespace keytrig::ui {

using namespace model;

namespace {
// Indexed by patternMode.
constexpr std::array<const char*, 3> kModeTexts{
    "Play Once As Long As Key Is Held Down",
    "Loop While Key Is Pressed Down",
    "Loop Until Key Is Pressed Again",
};
constexpr const char* kNoModeText = "No Loop Mode Is Selected";

std::string Number(int32_t value) {
    return std::to_string(value);
}

// Indexed by the snapshot's clockState, so the order must match engine::ClockState.
constexpr std::array<const char*, 3> kClockStateTexts{
    "Waiting For MIDI Clock",
    "Running",
    "Stopped",
};

// Modes 1 and 2 show a clock; other values are treated like Free. The row shift and the clock's
// texts both depend on this one test.
bool Clocked(const StatusSnapshot& s) {
    return s.clockMode == 1 || s.clockMode == 2;
}

// Tenths of a BPM, rounded: "120.0 BPM"; "-" before any tempo is known.
std::string TempoText(int32_t milli) {
    if (milli <= 0) {
        return "-";
    }
    // Adding 50 rounds to the nearest tenth: 120049 gives 1200 and "120.0 BPM", 120050 gives 1201
    // and "120.1 BPM".
    const int32_t tenths = (milli + 50) / 100;
    return Number(tenths / 10) + "." + Number(tenths % 10) + " BPM";
}

// Bar.beat of 4/4, both from 1; "-" before the first pulse.
std::string PositionText(int32_t pulse) {
    if (pulse < 0) {
        return "-";
    }
    // A beat has 24 pulses and a bar 96. Pulse 150 is in bar 150 / 96 + 1 = 2, with 54 pulses
    // left, so in beat 54 / 24 + 1 = 3: "2.3".
    return Number(pulse / 96 + 1) + "." + Number(pulse % 96 / 24 + 1);
}

// The hint of an empty list at `row`.
void AddHints(const StatusSnapshot& s, int row, std::vector<StatusText>& list) {
    constexpr StatusInk hint = StatusInk::HintOnWhite;
    // With both devices chosen a single row is enough; if either is missing, the advice takes two
    // rows.
    if (s.inDeviceChosen && s.outDeviceChosen) {
        list.push_back({std::string(kPlayAKeyHint), "", row, StatusColumn::Left, hint});
        return;
    }
    list.push_back({std::string(kChooseDevicesHint), "", row, StatusColumn::Left, hint});
    list.push_back({std::string(kOpenExampleHint), "", row + 1, StatusColumn::Left, hint});
}

void AddClockLines(const StatusSnapshot& s, std::vector<StatusText>& list) {
    using enum StatusColumn;
    constexpr StatusInk band = StatusInk::WhiteOnBlack;
    // The lines take rows 10 to 14; the sixth of the kClockRows, row 15, stays empty as the band's
    // lower margin.
    const int top = kBandRows;
    // A state outside the table reads as waiting, so the index never leaves the array.
    const char* state = s.clockState >= 0 && s.clockState < 3 ? kClockStateTexts[s.clockState]
                                                              : kClockStateTexts[0];
    list.push_back({":::CLOCK:::", "", top, Left, band});
    list.push_back({"Source: ", s.clockMode == 1 ? "Internal Clock" : "Follow MIDI Clock", top + 1,
                    Left, band});
    list.push_back({"Tempo: ", TempoText(s.clockTempoMilli), top + 2, Left, band});
    list.push_back({"State: ", state, top + 3, Left, band});
    list.push_back({"Position: ", PositionText(s.clockPulse), top + 4, Left, band});
}

const char* ModeText(int32_t mode) {
    return mode >= 0 && mode < static_cast<int32_t>(kModeTexts.size()) ? kModeTexts[mode]
                                                                       : kNoModeText;
}
}  // namespace

// Scales the clock's tempo by bpm / kClockFallbackBpm and rounds to tenths. At 140000 thousandths,
// a key with half the fallback bpm gives "70.0".
std::string ClockedTempoText(int32_t clockTempoMilli, int32_t bpm) {
    if (clockTempoMilli <= 0) {
        return "   :::   Waits For The Clock's Tempo";
    }
    // A bpm of 0 or less takes the fallback, which then cancels out, so the key shows the clock's
    // own tempo. The product is formed in 64 bits because thousandths times bpm can outgrow 32.
    const int64_t steps = bpm > 0 ? bpm : kClockFallbackBpm;
    const int64_t tenths = (int64_t{clockTempoMilli} * steps / kClockFallbackBpm + 50) / 100;
    return "   :::   Plays " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
           " BPM On The Clock";
}

std::vector<StatusText> StatusViewDrawList(const StatusSnapshot& s) {
    using enum StatusColumn;
    constexpr StatusInk band = StatusInk::WhiteOnBlack;
    constexpr StatusInk below = StatusInk::BlackOnWhite;
    // Steps are stored from 0 and the end step is included: 0 and 15 show as 1 and 16, with a
    // length of 16.
    std::vector<StatusText> list{
        {":::MIDI IN:::", "", 0, Left, band},
        {"DEVICE: ", s.inDeviceText, 1, Left, band},
        {"CHANNEL: ", Number(s.midiInChannel), 2, Left, band},
        {":::MIDI OUT:::", "", 0, Right, band},
        {"DEVICE: ", s.outDeviceText, 1, Right, band},
        {"CHANNEL: ", Number(s.midiOutChannel), 2, Right, band},
        {":::PATTERN SETTINGS:::", "", 4, Left, band},
        {"Start Step: ", Number(s.startStep + 1), 5, Left, band},
        {"End Step: ", Number(s.endStep + 1), 6, Left, band},
        {"Pattern Length: ", Number(s.endStep - s.startStep + 1), 7, Left, band},
        {"Pattern Mode: ", ModeText(s.patternMode), 8, Left, band},
    };
    if (Clocked(s)) {
        AddClockLines(s, list);
    }
    // Is 0 without a clock and 6 with one, which moves the heading from row 11 to 17 and the first
    // key from 13 to 19.
    const int shift = StatusFirstKeyRow(s) - kFirstKeyRow;
    list.push_back({":::Keys That Are Turned On:::", "", 11 + shift, Left, below});
    const int firstRow = StatusFirstKeyRow(s);
    int row = firstRow;
    for (int k = 0; k < kKeyCount; ++k) {
        const StatusSnapshot::Key& key = s.keys[k];
        if (key.active != 1) {
            continue;
        }
        // The text is copied into the entry from a bare pointer, so it has to end with a null
        // character.
        list.push_back({KeyText(k).data(), "", row, Left, below});
        list.push_back({PatternText(key.part, key.bpm).data(),
                        Clocked(s) ? ClockedTempoText(s.clockTempoMilli, key.bpm) : "", row,
                        KeyTail, below});
        // Advances only for a key that is on, so the listed keys follow each other without gaps.
        ++row;
    }
    // The row has not moved, so no key was listed and the hints can take the first key's place.
    if (row == firstRow) {
        AddHints(s, row, list);
    }
    return list;
}

int StatusBandRows(const StatusSnapshot& snapshot) {
    return kBandRows + (Clocked(snapshot) ? kClockRows : 0);
}

int StatusFirstKeyRow(const StatusSnapshot& snapshot) {
    return kFirstKeyRow + (Clocked(snapshot) ? kClockRows : 0);
}

// Takes the widths as arguments, so the caller must measure kWidestKeyText in the font it draws
// with.
int StatusColumnX(StatusColumn column, int viewWidth, int widestKeyTextWidth) {
    switch (column) {
        case StatusColumn::Left:
            return 0;
        case StatusColumn::Right:
            return viewWidth / 2;
        case StatusColumn::KeyTail:
            return widestKeyTextWidth;
    }
    // Reached only by a value outside the enum, which is treated as the left column.
    return 0;
}

}  // namespace keytrig::ui
