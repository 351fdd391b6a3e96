#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "keytrig/ui/StatusSnapshot.h"

namespace keytrig::ui {

inline constexpr std::string_view kNoInDeviceText = "No Midi In Device Is Selected";
inline constexpr std::string_view kNoOutDeviceText = "No Midi Out Device Is Selected";
// After the name of a chosen device that a rescan did not find.
inline constexpr std::string_view kLostDeviceSuffix = " Was Not Found After The Rescan";
// A JACK port whose server went away while it was open, until the next device choice.
inline constexpr std::string_view kGoneDeviceSuffix = " Was Not Found";
// The line height is measured on this text, the key column on the widest key text.
inline constexpr std::string_view kLineHeightSample = kNoInDeviceText;
inline constexpr std::string_view kWidestKeyText = "Key Number 888  (Note G#10)";
inline constexpr int kBandRows = 10;  // rows 0..9 lie on the black band
inline constexpr int kFirstKeyRow = 13;
// Under a clock the band holds the clock's lines below the pattern settings: everything
// from the keys' heading down moves by this many rows.
inline constexpr int kClockRows = 6;

// The band's rows and the first key's row of this snapshot.
int StatusBandRows(const StatusSnapshot& snapshot);
int StatusFirstKeyRow(const StatusSnapshot& snapshot);

enum class StatusColumn {
    Left,     // x = 0
    Right,    // x = view width / 2
    KeyTail,  // x = width of kWidestKeyText
};

enum class StatusInk {
    WhiteOnBlack,
    BlackOnWhite,
    HintOnWhite,  // grey: what to do next, while no key plays
};

// Under a clock a key's row goes on with the tempo it really plays at (a step of 720 / bpm
// pulses: bpm / 120 times the clock's tempo): "   :::   Plays 140.0 BPM On The Clock".
std::string ClockedTempoText(int32_t clockTempoMilli, int32_t bpm);

// While no key plays, the rows below the keys' heading say what to do first.
inline constexpr std::string_view kChooseDevicesHint =
    "To begin, choose a device under Midi In and one under Midi Out,";
inline constexpr std::string_view kOpenExampleHint =
    "then File > Open Example and play the keys it names on the Midi In device.";
inline constexpr std::string_view kPlayAKeyHint =
    "Play a key on the Midi In device to start its pattern (File > Open Example has some to "
    "try).";

// One text of the view: the label at the column's x, the value right after the label's
// measured width. Drawn with an opaque background, in list order.
struct StatusText {
    std::string label;
    std::string value;
    int row;  // y = row * line height
    StatusColumn column;
    StatusInk ink;

    friend bool operator==(const StatusText&, const StatusText&) = default;
};

// Everything one paint draws after the band, in drawing order.
std::vector<StatusText> StatusViewDrawList(const StatusSnapshot& snapshot);

// The x of a column in a view `viewWidth` wide.
int StatusColumnX(StatusColumn column, int viewWidth, int widestKeyTextWidth);

}  // namespace keytrig::ui
