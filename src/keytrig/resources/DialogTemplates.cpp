/*
 * Builds the contents of four dialogs as plain data: caption, size, font and a list of controls
 * placed in dialog units. Each Make function starts from an empty Dialog(), appends controls made
 * by Control(), and runs once, when its public accessor is first called. Most ids are a first-id
 * constant plus a row or column index, so loops, row counts and id ranges must change together.
 * Number lists start at the lowest value, so an item's index is its value, less kMinBpm for the
 * tempo.
 */
#include "keytrig/resources/DialogTemplates.h"

#include "keytrig/model/KeytrigVersion.h"
#include "keytrig/resources/ResourceIds.h"
#include "keytrig/resources/StepParamTexts.h"

#include <cstdio>
#include <span>
#include <string>

namespace keytrig::resources {

using namespace model;

namespace {
constexpr std::string_view kDialogFont = "MS Sans Serif";
constexpr int kDialogPointSize = 8;

// Both ends are included: 20 to 300 gives 281 items with "20" at index 0. A last below first gives
// an empty list.
std::vector<std::string> NumberItems(int first, int last) {
    std::vector<std::string> items;
    for (int n = first; n <= last; ++n) {
        items.push_back(std::to_string(n));
    }
    return items;
}

std::vector<std::string> NameItems(std::span<const std::string_view> names) {
    return {names.begin(), names.end()};
}

// maxValue is itself a valid value, so the list has maxValue + 1 items. The caller must pass an
// index within kStepParams.
std::vector<std::string> SoundParamNumbers(int param) {
    return NumberItems(0, kStepParams[param].maxValue);
}

// The text is copied, so a caller may pass a local buffer, as the page buttons do. The resource
// field stays 0 unless set afterwards, as MakeAbout does for its icon.
DialogControl Control(int id, ControlKind kind, DialogRect rect, std::string_view text = {},
                      std::vector<std::string> items = {}) {
    return {id, kind, rect, std::string(text), std::move(items)};
}

DialogTemplate Dialog(int resourceId, std::string_view caption, int width, int height) {
    return {resourceId, std::string(caption),     width,
            height,     std::string(kDialogFont), kDialogPointSize,
            {}};
}

// The version is the project's; the label reaches to the OK button, room for versions
// longer than this one at any font size.
DialogTemplate MakeAbout() {
    DialogTemplate dialog = Dialog(kAboutResource, "About Keytrig", 235, 70);
    DialogControl icon = Control(kStaticId, ControlKind::Icon, {11, 17, 20, 20});
    icon.resource = kMainFrameResource;
    const std::string version = std::string("Keytrig Version ") + kKeytrigVersion;
    dialog.controls = {icon, Control(kStaticId, ControlKind::Label, {70, 10, 104, 8}, version),
                       Control(kOkId, ControlKind::DefaultButton, {178, 7, 50, 14}, "OK")};
    return dialog;
}

}  // namespace

namespace {
DialogTemplate MakeKeySettings() {
    DialogTemplate dialog = Dialog(kKeySettingsResource, "Key Settings", 464, 316);
    auto& controls = dialog.controls;
    controls.push_back(Control(kOkId, ControlKind::DefaultButton, {407, 7, 50, 14}, "OK"));

    struct Chooser {
        int id;
        std::string_view label;
        std::vector<std::string> items;
    };
    const Chooser choosers[] = {
        {kKeyListId, "KEY", NumberItems(0, kKeyCount - 1)},
        {kBpmListId, "BPM", NumberItems(kMinBpm, kMaxBpm)},
        {kPartListId, "PART", NameItems(kPartNames)},
    };
    for (int i = 0; const auto& chooser : choosers) {
        // The post-increment makes y 5, 20 and 35 for the three rows; labels sit 2 units lower to
        // line up with the text in the lists.
        const int y = 5 + 15 * i++;
        controls.push_back(
            Control(kStaticId, ControlKind::Label, {7, y + 2, 26, 8}, chooser.label));
        controls.push_back(
            Control(chooser.id, ControlKind::DropDownList, {35, y, 48, 12}, {}, chooser.items));
    }

    for (int i = 0; i < kPageCount; ++i) {
        const int first = 8 * i + 1;
        // The longest text, such as "Steps 57-64", needs 11 characters and the terminator.
        char text[16];
        std::snprintf(text, sizeof text, "Steps %02d-%02d", first, first + 7);
        // Buttons fill two to a column: i = 3 is "Steps 25-32" at x = 105 + 55 * 1 = 160, y = 28.
        controls.push_back(Control(kFirstPageButtonId + i, ControlKind::FlatButton,
                                   {105 + 55 * (i / 2), i % 2 == 0 ? 10 : 28, 50, 14}, text));
    }
    controls.push_back(Control(kCaptionBoxId, ControlKind::CaptionBox, {325, 10, 75, 35}));

    controls.push_back(Control(kStaticId, ControlKind::GroupBox, {340, 65, 110, 180}, "Effects"));
    for (int e = 0; e < kEffectTypeCount; ++e) {
        // A legend for the grid's EffectType row, whose lists show plain numbers instead of names.
        const std::string line = std::to_string(e) + " - " + std::string(kEffectTypeNames[e]);
        controls.push_back(Control(kStaticId, ControlKind::Label, {350, 80 + 15 * e, 95, 8}, line));
    }

    for (int r = 0; r < kGridRows; ++r) {
        controls.push_back(Control(kStaticId, ControlKind::RightLabel, {5, 50 + 14 * r, 75, 8},
                                   KeySettingsRowLabel(r)));
    }
    for (int c = 0; c < kPageColumns; ++c) {
        // Two groups of four columns.
        const int listX = c < 4 ? 90 + 30 * c : 215 + 30 * (c - 4);
        // A box is 8 wide and a list 29, so 11 or 12 units in from listX centres the box over its
        // column. The fourth list ends at 209 and the fifth starts at 215, which sets the two
        // groups apart.
        const int boxX = c < 4 ? 101 + 30 * c : 227 + 30 * (c - 4);
        controls.push_back(Control(StepControlId(c, 0), ControlKind::CheckBox, {boxX, 50, 8, 10}));
        // Row 0 is the check box, so row r lists the values of sound parameter r - 1. Ids run down
        // each column: column 2, row 3 is 1080 + 18 * 2 + 3 = 1119.
        for (int r = 1; r < kGridRows; ++r) {
            controls.push_back(Control(StepControlId(c, r), ControlKind::DropDownList,
                                       {listX, 48 + 14 * r, 29, 12}, {}, SoundParamNumbers(r - 1)));
        }
    }
    return dialog;
}

// Each row has a label, a check box with id 1224 + r and a list with id 1243 + r. The 19 check box
// ids end at 1242, right before the first list id, so one more row would make the two ranges
// overlap.
DialogTemplate MakeSetAll() {
    DialogTemplate dialog = Dialog(kSetAllResource, "Set All Key's Values", 252, 279);
    auto& controls = dialog.controls;
    controls.push_back(Control(kOkId, ControlKind::DefaultButton, {140, 5, 50, 14}, "OK"));
    controls.push_back(Control(kCancelId, ControlKind::Button, {195, 5, 50, 14}, "Cancel"));
    for (int r = 0; r < kSetAllRowCount; ++r) {
        std::string_view label;
        std::vector<std::string> items;
        if (r == kSetAllBpmRow) {
            label = "BPM";
            items = NumberItems(kMinBpm, kMaxBpm);
        } else if (r == kSetAllPartRow) {
            label = "Part";
            items = NameItems(kPartChoiceNames);
        } else {
            // Row 12, for example, is parameter 10, the effect type, which is listed by name.
            const int p = r - kSetAllFirstStepParamRow;
            label = StepParamRowLabel(p);
            const auto& names = StepParamValueNames(p);
            // A named parameter has one name per value, so the item index equals the value in both
            // cases.
            items = names.empty() ? SoundParamNumbers(p) : NameItems(names);
        }
        // The last row, r = 18, starts at 258 and its list ends at 270, inside the dialog's height
        // of 279.
        const int y = 24 + 13 * r;
        controls.push_back(Control(kStaticId, ControlKind::Label, {7, y + 2, 100, 8}, label));
        controls.push_back(
            Control(kSetAllFirstCheckId + r, ControlKind::CheckBox, {110, y + 1, 10, 10}));
        controls.push_back(Control(kSetAllFirstListId + r, ControlKind::DropDownList,
                                   {124, y, 120, 12}, {}, std::move(items)));
    }
    return dialog;
}

DialogTemplate MakeRandomGenerator() {
    DialogTemplate dialog = Dialog(kRandomGeneratorResource, "Random Generator", 456, 278);
    auto& controls = dialog.controls;
    controls.push_back(Control(kOkId, ControlKind::DefaultButton, {399, 7, 50, 14}, "OK"));
    controls.push_back(Control(kCancelId, ControlKind::Button, {399, 24, 50, 14}, "Cancel"));
    controls.push_back(Control(
        kStaticId, ControlKind::Label, {7, 7, 190, 56},
        "Choose which parts and effects are allowed to be assigned to a key, then select the "
        "upper and lower bounds for the other parameters.\n\nClick the OK button to start run "
        "the random generator."));

    controls.push_back(Control(kStaticId, ControlKind::GroupBox, {7, 66, 90, 158}, "Parts"));
    for (int p = 0; p < kPartCount; ++p) {
        // The ids come from a table as they do not follow the part number: part 0 has 1020, part 1
        // has 1010.
        controls.push_back(Control(kPartCheckIds[p], ControlKind::CheckBox,
                                   {14, 78 + 13 * p, 78, 10}, kPartChoiceNames[p]));
    }
    controls.push_back(Control(kStaticId, ControlKind::GroupBox, {102, 66, 95, 158}, "Effects"));
    for (int e = 0; e < kEffectTypeCount; ++e) {
        controls.push_back(Control(kFirstEffectCheckId + e, ControlKind::CheckBox,
                                   {109, 78 + 13 * e, 85, 10}, kEffectTypeNames[e]));
    }
    controls.push_back(
        Control(kStaticId, ControlKind::GroupBox, {7, 228, 190, 43}, "Pattern Options"));
    controls.push_back(Control(kFirstStepAlwaysOnId, ControlKind::CheckBox, {14, 240, 178, 10},
                               "First Step In Pattern Is Always On"));
    controls.push_back(Control(kAllStepsOnId, ControlKind::CheckBox, {14, 254, 178, 10},
                               "All 64 Steps In Pattern Are On"));

    controls.push_back(
        Control(kStaticId, ControlKind::GroupBox, {205, 7, 187, 264}, "Other Parameters"));
    controls.push_back(Control(kStaticId, ControlKind::CentredLabel, {306, 19, 38, 8}, "Limit 1"));
    controls.push_back(Control(kStaticId, ControlKind::CentredLabel, {348, 19, 38, 8}, "Limit 2"));
    for (int r = 0; r < kLimitRowCount; ++r) {
        const LimitRow& row = kLimitRows[r];
        // A negative param marks the tempo row, which has no entry in kStepParams or the label
        // table.
        const std::string_view label =
            row.param < 0 ? std::string_view("BPM") : StepParamRowLabel(row.param);
        // Tempo items start at kMinBpm and not at 0, so they need their own range. Both limit
        // lists get a copy of the same items, so equal indices mean equal values.
        const auto items =
            row.param < 0 ? NumberItems(kMinBpm, kMaxBpm) : NumberItems(0, row.itemCount - 1);
        const int y = 30 + 14 * r;
        controls.push_back(Control(kStaticId, ControlKind::Label, {212, y + 2, 92, 8}, label));
        controls.push_back(Control(kFirstLimit1ListId + r, ControlKind::DropDownList,
                                   {306, y, 38, 12}, {}, items));
        controls.push_back(Control(kFirstLimit2ListId + r, ControlKind::DropDownList,
                                   {348, y, 38, 12}, {}, items));
    }
    return dialog;
}
}  // namespace

// The local static is built on the first call and lives until the program ends, so callers may
// keep the reference. The other three accessors work the same way.
const DialogTemplate& AboutTemplate() {
    static const DialogTemplate dialog = MakeAbout();
    return dialog;
}

const DialogTemplate& KeySettingsTemplate() {
    static const DialogTemplate dialog = MakeKeySettings();
    return dialog;
}

const DialogTemplate& SetAllTemplate() {
    static const DialogTemplate dialog = MakeSetAll();
    return dialog;
}

const DialogTemplate& RandomGeneratorTemplate() {
    static const DialogTemplate dialog = MakeRandomGenerator();
    return dialog;
}

}  // namespace keytrig::resources
