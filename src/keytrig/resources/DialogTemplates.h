#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keytrig/model/StepParam.h"
#include "keytrig/resources/DialogUnits.h"
#include "keytrig/resources/StepParamTexts.h"

namespace keytrig::resources {

enum class ControlKind {
    DefaultButton,
    Button,
    FlatButton,
    DropDownList,  // not sorted, not editable
    CheckBox,      // automatic
    Label,         // static text, left aligned, wrapped when taller than one line
    RightLabel,
    CentredLabel,
    GroupBox,
    CaptionBox,  // multi-line read-only text box, centred, with border
    Icon,        // an icon resource (DialogControl::resource) at its own size
};

inline constexpr int kStaticId = -1;

struct DialogControl {
    int id = kStaticId;
    ControlKind kind = ControlKind::Label;
    DialogRect rect;
    std::string text;
    std::vector<std::string> items;  // list items, index 0 first
    int resource = 0;                // the icon of an Icon control
};

struct DialogTemplate {
    int resourceId = 0;
    std::string caption;
    int width = 0;  // client area, dialog units
    int height = 0;
    std::string fontName;
    int pointSize = 0;
    std::vector<DialogControl> controls;
};

inline constexpr int kOkId = 1;
inline constexpr int kCancelId = 2;

// The About box (resource 100).
inline constexpr int kAboutResource = 100;

// Key Settings (resource 131).
inline constexpr int kKeySettingsResource = 131;
inline constexpr int kFirstPageButtonId = 1068;
inline constexpr int kPageCount = 8;
inline constexpr int kKeyListId = 1076;
inline constexpr int kBpmListId = 1077;
inline constexpr int kPartListId = 1078;
inline constexpr int kCaptionBoxId = 1079;
inline constexpr int kPageColumns = 8;
inline constexpr int kGridRows = 18;  // row 0 the StepOn check box, rows 1..17 the sound parameters
inline constexpr int kMinBpm = 20;
inline constexpr int kMaxBpm = 300;


constexpr int StepControlId(int column, int row) {
    return 1080 + kGridRows * column + row;
}

inline constexpr std::string_view kOpeningKeyCaption = "Key 0\r\n(Note  C0)\r\nSteps 1 - 8";
// By key mod 12; filled with the key, its octave (key / 12) and the page's first and last step.
inline constexpr std::array<const char*, 12> kKeyCaptionFormats{
    "KEY %d\r\n(Note  C%d)\r\nSteps %d - %d", "KEY %d\r\n(Note C#%d)\r\nSteps %d - %d",
    "KEY %d\r\n(Note  D%d)\r\nSteps %d - %d", "KEY %d\r\n(Note D#%d)\r\nSteps %d - %d",
    "KEY %d\r\n(Note  E%d)\r\nSteps %d - %d", "KEY %d\r\n(Note  F%d)\r\nSteps %d - %d",
    "KEY %d\r\n(Note F#%d)\r\nSteps %d - %d", "KEY %d\r\n(Note  G%d)\r\nSteps %d - %d",
    "KEY %d\r\n(Note G#%d)\r\nSteps %d - %d", "KEY %d\r\n(Note  A%d)\r\nSteps %d - %d",
    "KEY %d\r\n(Note A#%d)\r\nSteps %d - %d", "KEY %d\r\n(Note  B%d)\r\nSteps %d - %d",
};

// Set All (resource 132): row 0 the tempo, row 1 the part, rows 2..18 StepParam 0..16.
inline constexpr int kSetAllResource = 132;
inline constexpr int kSetAllRowCount = 19;
inline constexpr int kSetAllFirstCheckId = 1224;
inline constexpr int kSetAllFirstListId = 1243;
inline constexpr int kSetAllBpmRow = 0;
inline constexpr int kSetAllPartRow = 1;
inline constexpr int kSetAllFirstStepParamRow = 2;

// Random Generator (resource 130).
inline constexpr int kRandomGeneratorResource = 130;
// By part number: Audio In has the last id.
inline constexpr std::array<int, model::kPartCount> kPartCheckIds{
    1020, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019};
inline constexpr int kFirstEffectCheckId = 1021;
inline constexpr int kFirstStepAlwaysOnId = 1032;
inline constexpr int kAllStepsOnId = 1033;
inline constexpr int kLimitRowCount = 17;
inline constexpr int kFirstLimit1ListId = 1034;
inline constexpr int kFirstLimit2ListId = 1051;
inline constexpr int kLimitBpmRow = 0;

inline constexpr std::array<std::string_view, model::kPartCount> kPartChoiceNames{
    "Audio In", "Part 1",  "Part 2",  "Part 3",  "Part 4", "Part 5",
    "Part 6a",  "Part 6b", "Part 7a", "Part 7b", "Slice"};

// One row of the Random Generator's "Other Parameters": the tempo or a sound parameter.
struct LimitRow {
    int param;  // StepParam, or -1 for the tempo
    int itemCount;
    int modulus;  // N of the draws
    int defaultLimit1;
    int defaultLimit2;
};

inline constexpr std::array<LimitRow, kLimitRowCount> kLimitRows = [] {
    std::array<LimitRow, kLimitRowCount> rows{};
    constexpr int kBpmItems = kMaxBpm - kMinBpm + 1;
    rows[kLimitBpmRow] = {-1, kBpmItems, 301, 0, kBpmItems - 1};
    int row = 1;
    for (int p = 0; p < model::kSoundParamCount; ++p) {
        if (p == model::ParamIndex(model::StepParam::EffectType)) {
            continue;  // drawn among the allowed effect types
        }
        const int count = model::kStepParams[p].maxValue + 1;
        rows[row++] = {p, count, count, p == model::ParamIndex(model::StepParam::Level) ? 64 : 0,
                       count - 1};
    }
    return rows;
}();

const DialogTemplate& AboutTemplate();
const DialogTemplate& KeySettingsTemplate();
const DialogTemplate& SetAllTemplate();
const DialogTemplate& RandomGeneratorTemplate();

}  // namespace keytrig::resources
