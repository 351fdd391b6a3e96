#pragma once

#include <cstdint>

#include "keytrig/model/SharedWord.h"
#include "keytrig/model/StepParam.h"

namespace keytrig::model {

// One MIDI key's pattern: play state, tempo, part and 64 steps.
struct KeySetting {
    SharedWord active;            // 1 while the pattern plays
    SharedWord tickCount;         // ticks (ms) since the pattern was (re)started
    SharedWord loopCount;         // completed passes through the step range
    SharedWord heldAudioInNotes;  // Audio In notes switched on and not yet off
    SharedWord part;              // PartTable row
    SharedWord currentStep;       // 0-based step to play next
    SharedWord bpm;
    SharedWord msPerStep;
    // steps[StepParam][step]; written only between passes or while the engine is held.
    int32_t steps[kStepParamCount][kStepCount];
};

struct PartTableRow {
    int32_t nrpnLsb[kSoundParamCount];  // set by the defaults, never changed afterwards
    SharedWord triggerNote;
};

enum class PatternMode : int32_t {
    PlayOnceWhileHeld = 0,
    LoopWhileHeld = 1,
    LoopUntilPressedAgain = 2,
};

// The number stored in patternSettings.patternMode and in preset files.
inline constexpr int32_t ModeValue(PatternMode mode) {
    return static_cast<int32_t>(mode);
}

inline constexpr bool IsPatternMode(int32_t mode) {
    return mode >= ModeValue(PatternMode::PlayOnceWhileHeld) &&
           mode <= ModeValue(PatternMode::LoopUntilPressedAgain);
}

struct PatternSettings {
    SharedWord patternMode{ModeValue(PatternMode::LoopWhileHeld)};
    SharedWord startStep{0};
    SharedWord endStep{63};
    SharedWord sendFlags[kSoundParamCount];
};

inline constexpr int32_t kDefaultTriggerNotes[kPartCount] = {45, 36, 38, 40, 41, 43,
                                                             60, 61, 42, 46, 47};

// 60000 / (4 * bpm) by truncating division; 250 where bpm or the quotient is 0.
int32_t MsPerStepFromBpm(int32_t bpm);

// tickCount and loopCount 0, currentStep back to startStep; active is left alone.
void ResetKeyCounters(KeySetting& key, int32_t startStep);

// Stops a key's pattern without sending anything: inactive, no Audio In note counted as
// held, counters reset, currentStep at `step`. Callers that must switch a sounding note
// off do so first.
void StopKey(KeySetting& key, int32_t step);

// Stops a key's pattern as Panic does: inactive, counters reset, currentStep at `step`, a
// held Audio In note still counted, so that the next pass switches it off.
void StopPattern(KeySetting& key, int32_t step);

// After a playing key's msPerStep changed from `oldMsPerStep`: its counters rescaled so
// that it goes on from its current step at the new length (the part of the step already
// waited scaled with it), instead of waiting for a boundary its tickCount may have passed.
// Keys that do not play, and lengths of 0 or less, are left alone.
void KeepCurrentStepAtNewLength(KeySetting& key, int32_t oldMsPerStep, int32_t startStep,
                                int32_t endStep);

// The step that came due last while the key plays: the one before currentStep in the
// range; -1 when the key does not play, no step has come due yet, or a Play Once pattern
// has ended.
int32_t LastDueStep(const KeySetting& key, int32_t startStep, int32_t endStep, int32_t mode);

}  // namespace keytrig::model
