/*
 * Turns a snapshot into a list of texts, each with a row, a column and an ink, without painting
 * anything. The fixed lines come first, then one row for each key that is on, in key order.
 * Columns stay symbolic in the list, so it does not depend on the view's width or font;
 * StatusColumnX turns them into pixels.
 */
#include "keytrig/ui/StatusViewLayout.h"

#include <array>
#include <string>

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

// The range is checked before indexing, so a negative mode or one above 2 gives kNoModeText and
// not a read outside the table.
const char* ModeText(int32_t mode) {
    return mode >= 0 && mode < static_cast<int32_t>(kModeTexts.size()) ? kModeTexts[mode]
                                                                       : kNoModeText;
}
}  // namespace

std::vector<StatusText> StatusViewDrawList(const StatusSnapshot& s) {
    using enum StatusColumn;
    constexpr StatusInk band = StatusInk::WhiteOnBlack;
    constexpr StatusInk below = StatusInk::BlackOnWhite;
    // Steps count from 0 in the snapshot and from 1 on screen, and the end step is included in the
    // length: steps 4 to 11 show as 5 and 12 with length 8.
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
        {":::Keys That Are Turned On:::", "", 11, Left, below},
    };
    // The row advances only for keys that are listed, so keys that are off leave no gap: with only
    // keys 2 and 5 on, they take kFirstKeyRow and the row after it.
    int row = kFirstKeyRow;
    for (int k = 0; k < kKeyCount; ++k) {
        const StatusSnapshot::Key& key = s.keys[k];
        if (key.active != 1) {
            continue;
        }
        list.push_back({KeyText(k).data(), "", row, Left, below});
        list.push_back({PatternText(key.part, key.bpm).data(), "", row, KeyTail, below});
        ++row;
    }
    return list;
}

int StatusColumnX(StatusColumn column, int viewWidth, int widestKeyTextWidth) {
    switch (column) {
        case StatusColumn::Left:
            return 0;
        case StatusColumn::Right:
            return viewWidth / 2;
        // Starting every tail after the widest key text lines the tails up whatever key stands
        // before them.
        case StatusColumn::KeyTail:
            return widestKeyTextWidth;
    }
    return 0;
}

}  // namespace keytrig::ui
