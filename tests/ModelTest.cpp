/*
 * Checks the step length derived from a tempo, the defaults File New writes into a model, and what
 * NewDocument does to a running engine. The first two work on plain data. The last drives the
 * shared EngineFixture: keys are pressed and ticked, settings changed, and NewDocument must then
 * stop the keys and reset the pattern but keep the MIDI channels.
 */
#include <gtest/gtest.h>

#include <memory>

#include "EngineFixture.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"
#include "keytrig/model/Model.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

// The length is 15000 / bpm milliseconds, cut to a whole number: 128 gives 117.19, so 117. Zero
// and negative tempos give 250, and so does a result below 1: 15000 still gives 1, but 15001 is
// cut to 0 and becomes 250.
TEST(MsPerStepFromBpmTest, FollowsTheSixteenthNoteRule) {
    const struct {
        int32_t bpm, ms;
    } cases[] = {{0, 250},  {20, 750},  {100, 150},   {120, 125},           {128, 117},
                 {300, 50}, {15000, 1}, {15001, 250}, {2'000'000'000, 250}, {-4, 250}};
    for (const auto& c : cases) {
        EXPECT_EQ(MsPerStepFromBpm(c.bpm), c.ms) << c.bpm;
    }
}

struct KeyDefault {
    int key;
    int part;
};

TEST(DefaultsTest, FileNewGivesEveryKeyItsDefaults) {
    const auto model = std::make_unique<Model>();
    // Dirty values first, so the checks prove that the defaults overwrite a used model.
    for (KeySetting& key : model->keySettings) {
        key.bpm = 33;
        key.steps[ParamIndex(StepParam::StepOn)][5] = 1;
    }
    SetDefaultSettings(*model);
    const PatternSettings& patternSettings = model->patternSettings;
    const PartTableRow(&partTable)[kPartCount] = model->partTable;
    // Parts repeat every 11 keys: key 10 ends the first round, 11 starts again at 0, and 127 = 11
    // * 11 + 6 gives 6.
    for (const KeyDefault& d : {KeyDefault{0, 0}, {1, 1}, {10, 10}, {11, 0}, {127, 6}}) {
        const KeySetting& key = model->keySettings[d.key];
        EXPECT_EQ(key.part, d.part) << d.key;
        EXPECT_EQ(key.bpm, 100);
        EXPECT_EQ(key.msPerStep, 150);
        for (int s = 0; s < kStepCount; ++s) {
            EXPECT_EQ(key.steps[ParamIndex(StepParam::StepOn)][s], s == 0 ? 1 : 0);
            const int32_t expected[kSoundParamCount] = {64, 127, 127, 64, 0, 0, 0, 0,  0,
                                                        0,  0,   0,   0,  0, 0, 0, 127};
            for (int p = 0; p < kSoundParamCount; ++p) {
                ASSERT_EQ(key.steps[p][s], expected[p]) << d.key << ' ' << p << ' ' << s;
            }
        }
    }
    EXPECT_EQ(patternSettings.patternMode, ModeValue(PatternMode::LoopWhileHeld));
    EXPECT_EQ(patternSettings.startStep, 0);
    EXPECT_EQ(patternSettings.endStep, 63);
    for (const auto& flag : patternSettings.sendFlags) {
        EXPECT_EQ(flag, 1);
    }
    const int32_t notes[kPartCount] = {45, 36, 38, 40, 41, 43, 60, 61, 42, 46, 47};
    for (int r = 0; r < kPartCount; ++r) {
        EXPECT_EQ(partTable[r].triggerNote, notes[r]);
    }
    EXPECT_EQ(partTable[0].nrpnLsb[ParamIndex(StepParam::Pitch)], 80);
    EXPECT_EQ(partTable[0].nrpnLsb[ParamIndex(StepParam::MotionSeqType)], 87);
    EXPECT_EQ(partTable[10].nrpnLsb[ParamIndex(StepParam::Pitch)], 72);
    EXPECT_EQ(partTable[10].nrpnLsb[ParamIndex(StepParam::MotionSeqType)], 79);
    EXPECT_EQ(partTable[4].nrpnLsb[ParamIndex(StepParam::DelayDepth)], 96);
    EXPECT_EQ(partTable[4].nrpnLsb[ParamIndex(StepParam::AccentLevel)], 104);
}

using NewDocumentTest = EngineFixture;

TEST_F(NewDocumentTest, StopsKeysKeepsChannelsAndRestoresTheEngineFlag) {
    KeyDown(0);
    KeyDown(5);
    Tick(3);
    // Empties the record, so that what the keys sent so far is not mistaken for the messages
    // checked at the end.
    TakeSent();
    engine->ChangeMidiInChannel(4);
    engine->ChangeMidiOutChannel(9);
    patternSettings.endStep = 7;
    patternSettings.sendFlags[ParamIndex(StepParam::Pan)] = 0;
    // Neither 0 nor 1, so a callback that never ran fails the check below.
    int engineFlagDuringSync = -1;
    engine->NewDocument([&] { engineFlagDuringSync = engineActive; });

    EXPECT_EQ(engineFlagDuringSync, 0);
    EXPECT_EQ(engineActive, 1);
    EXPECT_EQ(keySettings[0].active, 0);
    EXPECT_EQ(keySettings[5].active, 0);
    EXPECT_EQ(patternSettings.endStep, 63);
    EXPECT_EQ(patternSettings.sendFlags[ParamIndex(StepParam::Pan)], 1);
    EXPECT_EQ(midiSetup.midiInChannel, 4);
    // Channels count from 1, the low four bits of the status byte from 0: channel 9 gives 0x90 | 8
    // = 0x98.
    EXPECT_EQ(midiSetup.outNoteOnStatus, 0x98);
    // Key 0 plays Audio In, whose note sounds on: the next pass switches it off, and
    // nothing follows.
    Tick(1000);
    EXPECT_EQ(TakeSent(), NoteOff(45, 9));
    EXPECT_EQ(keySettings[0].heldAudioInNotes, 0);
}

}  // namespace

}  // namespace keytrig::test
