#pragma once

#include <array>
#include <span>
#include <string_view>

#include "keytrig/model/StepParam.h"

// How the program names the sound parameters and their values: plain data, no Qt, for the
// dialogs, the Pattern Editor and whatever reads the editor's clipboard.
namespace keytrig::resources {

inline constexpr int kEffectTypeCount = 11;
inline constexpr std::array<std::string_view, kEffectTypeCount> kEffectTypeNames{
    "Reverb",        "Flanger/Chorus",   "Phaser",     "Ring Modulation",
    "Pitch Shifter", "Compressor",       "Distortion", "Decimator",
    "Isolator",      "Resonance Filter", "Wah"};

// A Key Settings grid row's label: "Step ON/OFF", then the sound parameters'.
std::string_view KeySettingsRowLabel(int row);
// The label of a sound parameter's row in Set All and the Random Generator.
std::string_view StepParamRowLabel(int param);
// The names Set All gives a sound parameter's values ("Off", "On"; "Reverb" ... "Wah"),
// one per value from 0; empty for a parameter whose values are numbers.
std::span<const std::string_view> StepParamValueNames(int param);

}  // namespace keytrig::resources
