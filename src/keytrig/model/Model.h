#pragma once

#include "keytrig/model/ClockSettings.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::model {

// What the sequencer reads, under the names it has always had: the 128 key settings, the
// part table, the pattern settings and the MIDI set-up. An engine owns one; a copy of it
// (taken between two passes) gives a render or an analysis a model of its own.
struct Model {
    KeySetting keySettings[kKeyCount];
    PartTableRow partTable[kPartCount];
    PatternSettings patternSettings;
    MidiSetup midiSetup;
    // A program setting, not the document's: File New and preset files leave it alone.
    ClockSettings clockSettings;
};

// Every model default except the MIDI set-up: the part table, the pattern settings and
// each key's settings, every key stopped.
void SetDefaultSettings(Model& model);

// A preset load's rule: keys whose currentStep lies outside the step range start over at
// startStep (the sequencer expects startStep <= currentStep <= endStep).
void BringCurrentStepsIntoRange(Model& model);

// Each key's msPerStep, to compare with after an edit that may change tempos.
struct StepLengths {
    int32_t msPerStep[kKeyCount];
};
StepLengths StepLengthsOf(const Model& model);
// KeepCurrentStepAtNewLength for every key whose msPerStep differs from `before`.
void KeepCurrentStepsAtNewLengths(Model& model, const StepLengths& before);

}  // namespace keytrig::model
