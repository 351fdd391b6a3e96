/*
 * Holds the texts the dialogs show for sound parameters and their values, in one table indexed by
 * parameter number. The three lookup functions return views into static data and give an empty
 * result for an index out of range.
 */
#include "keytrig/resources/StepParamTexts.h"

namespace keytrig::resources {

using namespace model;

namespace {
constexpr std::array<std::string_view, 2> kOffOn{"Off", "On"};
constexpr std::array<std::string_view, 3> kMotionSeqTypeNames{"Off", "Smooth", "Trig. Hold"};

// How the dialogs name a sound parameter and its values.
struct StepParamText {
    std::string_view gridLabel;                    // Key Settings
    std::string_view rowLabel;                     // Set All and Random Generator
    std::span<const std::string_view> valueNames;  // Set All's items; empty: the numbers
};

// Entries must follow the StepParam order, as lookups use the position alone. An entry left out at
// the end would still compile and give empty labels.
constexpr std::array<StepParamText, kSoundParamCount> kStepParamTexts{{
    {"Pitch", "Pitch", {}},
    {"Level", "Level", {}},
    {"Filter", "Filter", {}},
    {"Pan", "Pan", {}},
    {"EffectSend", "Effect Send", kOffOn},
    {"Roll", "Roll", kOffOn},
    {"Reverse", "Reverse", kOffOn},
    {"MotionSeqType", "MotionSeqType", kMotionSeqTypeNames},
    {"DelayDepth", "DelayDepth", {}},
    {"DelayTime", "DelayTime", {}},
    {"EffectType", "Effect", kEffectTypeNames},
    {"EffectParam1", "EffectParam1", {}},
    {"EffectParam2", "EffectParam2", {}},
    {"BPMDelaySync", "BPMDelaySync", kOffOn},
    {"DelayMotionSequence", "DelayMotionSequenceSW", kOffOn},
    {"EffectMotionSequence", "EffectMotionSequenceSW", kOffOn},
    {"AccentLevel", "AccentLevel", {}},
}};

// Evaluated at compile time. Set All uses the item index as the value, so three names such as
// those of MotionSeqType require a maxValue of 2; an empty list passes because numbers are shown.
constexpr bool NamesCoverValues() {
    for (int p = 0; p < kSoundParamCount; ++p) {
        const auto& names = kStepParamTexts[p].valueNames;
        if (!names.empty() && static_cast<int>(names.size()) != kStepParams[p].maxValue + 1) {
            return false;
        }
    }
    return true;
}
static_assert(NamesCoverValues(), "a named value list must name every value of its parameter");

}  // namespace

std::span<const std::string_view> StepParamValueNames(int param) {
    return param >= 0 && param < kSoundParamCount ? kStepParamTexts[param].valueNames
                                                  : std::span<const std::string_view>();
}

// Grid rows are one ahead of parameters because row 0 is the step switch: row 11 gives parameter
// 10, "EffectType", which StepParamRowLabel(10) calls "Effect".
std::string_view KeySettingsRowLabel(int row) {
    if (row == 0) {
        return "Step ON/OFF";
    }
    return row > 0 && row <= kSoundParamCount ? kStepParamTexts[row - 1].gridLabel : std::string_view();
}

std::string_view StepParamRowLabel(int param) {
    return param >= 0 && param < kSoundParamCount ? kStepParamTexts[param].rowLabel
                                                  : std::string_view();
}

}  // namespace keytrig::resources
