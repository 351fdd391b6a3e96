#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace keytrig::model {

// Index into a key's step arrays: the 17 sound parameters of the sampler, then the
// step's on/off flag.
enum class StepParam : int32_t {
    Pitch = 0,
    Level,
    Filter,
    Pan,
    EffectSend,
    Roll,
    Reverse,
    MotionSeqType,
    DelayDepth,
    DelayTime,
    EffectType,
    EffectParam1,
    EffectParam2,
    BPMDelaySync,
    DelayMotionSequenceSW,
    EffectMotionSequenceSW,
    AccentLevel,
    StepOn,
};

// The row of a key's step arrays that holds the parameter.
inline constexpr int32_t ParamIndex(StepParam param) {
    return static_cast<int32_t>(param);
}

inline constexpr int kSoundParamCount = 17;  // Pitch .. AccentLevel
inline constexpr int kStepParamCount = 18;   // the sound parameters and StepOn
inline constexpr int kStepCount = 64;
inline constexpr int kKeyCount = 128;
inline constexpr int kPartCount = 11;

struct StepParamInfo {
    std::string_view name;  // as in the "Send These Parameters" menu
    int32_t maxValue;       // values run 0..maxValue in the editors
    int32_t defaultValue;   // on File New
};

inline constexpr std::array<StepParamInfo, kStepParamCount> kStepParams{{
    {"Pitch", 127, 64},
    {"Level", 127, 127},
    {"Filter", 127, 127},
    {"Pan", 127, 64},
    {"EffectSend", 1, 0},
    {"Roll", 1, 0},
    {"Reverse", 1, 0},
    {"MotionSeqType", 2, 0},
    {"DelayDepth", 127, 0},
    {"DelayTime", 127, 0},
    {"EffectType", 10, 0},
    {"EffectParam1", 127, 0},
    {"EffectParam2", 127, 0},
    {"BPMDelaySync", 1, 0},
    {"DelayMotionSequenceSW", 1, 0},
    {"EffectMotionSequenceSW", 1, 0},
    {"AccentLevel", 127, 127},
    {"StepOn", 1, 0},
}};

// Names of the sampler parts in PartTable row order, as the Key Settings dialog lists them.
inline constexpr std::array<std::string_view, kPartCount> kPartNames{
    "Audio In", "Part 1",  "Part 2",  "Part 3",  "Part 4", "Part 5",
    "Part 6A",  "Part 6B", "Part 7A", "Part 7B", "Slice"};

inline constexpr bool IsPart(int32_t part) {
    return part >= 0 && part < kPartCount;
}
inline constexpr bool IsStep(int32_t step) {
    return step >= 0 && step < kStepCount;
}
inline constexpr bool IsKey(int32_t key) {
    return key >= 0 && key < kKeyCount;
}

}  // namespace keytrig::model
