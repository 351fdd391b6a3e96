/*
 * Checks the exact MIDI messages that a sequencer step sends to the sampler, and their order: a
 * preamble, the parameter writes whose send flag is 1, then the note. Tests change the model, play
 * a step through `KeyDown` and `Tick` or directly with `PlayStep`, and compare what `TakeSent`
 * returns with a list put together from small helpers. `TakeSent` also empties the record, so each
 * call shows just what was sent since the one before. Part 0, Audio In, differs: it has no pitch,
 * and its note is held until it is released.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "EngineFixture.h"
#include "ExpectedSteps.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/tick/SamplerMessages.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

using SamplerMessagesTest = EngineFixture;

// Key 1 plays Part 1; every default value and flag, channel 1.
TEST_F(SamplerMessagesTest, DefaultPart1StepIsSentByteForByte) {
    // Each group of three is one NRPN write: controllers 0x63 and 0x62 choose the number, 0x06
    // carries the value. The bytes are spelled out, so this test does not depend on the helpers
    // that build the other expectations. The numbers 0x62 to 0x64 are absent because they are the
    // effect writes, which are skipped while EffectSend is 0.
    const MidiList expected = {
        {0xB0, 0x63, 0x05}, {0xB0, 0x62, 0x6B}, {0xB0, 0x06, 0x00},  // preamble 107
        {0xB0, 0x63, 0x05}, {0xB0, 0x62, 0x6C}, {0xB0, 0x06, 0x00},  // preamble 108
        {0xB0, 0x63, 0x05}, {0xB0, 0x62, 0x00}, {0xB0, 0x06, 0x40},  // Pitch
        {0xB0, 0x63, 0x05}, {0xB0, 0x62, 0x01}, {0xB0, 0x06, 0x7F},  // Level
        {0xB0, 0x63, 0x05}, {0xB0, 0x62, 0x02}, {0xB0, 0x06, 0x7F},  // Filter
        {0xB0, 0x63, 0x05}, {0xB0, 0x62, 0x03}, {0xB0, 0x06, 0x40},  // Pan
        {0xB0, 0x63, 0x05}, {0xB0, 0x62, 0x04}, {0xB0, 0x06, 0x00},  // EffectSend
        {0xB0, 0x63, 0x05}, {0xB0, 0x62, 0x05}, {0xB0, 0x06, 0x00},  // Roll
        {0xB0, 0x63, 0x05}, {0xB0, 0x62, 0x06}, {0xB0, 0x06, 0x00},  // Reverse
        {0xB0, 0x63, 0x05}, {0xB0, 0x62, 0x07}, {0xB0, 0x06, 0x00},  // MotionSeqType
        {0xB0, 0x63, 0x05}, {0xB0, 0x62, 0x60}, {0xB0, 0x06, 0x00},  // DelayDepth
        {0xB0, 0x63, 0x05}, {0xB0, 0x62, 0x61}, {0xB0, 0x06, 0x00},  // DelayTime
        {0xB0, 0x63, 0x05}, {0xB0, 0x62, 0x65}, {0xB0, 0x06, 0x00},  // BPMDelaySync
        {0xB0, 0x63, 0x05}, {0xB0, 0x62, 0x66}, {0xB0, 0x06, 0x00},  // DelayMotionSequenceSW
        {0xB0, 0x63, 0x05}, {0xB0, 0x62, 0x67}, {0xB0, 0x06, 0x00},  // EffectMotionSequenceSW
        {0xB0, 0x63, 0x05}, {0xB0, 0x62, 0x68}, {0xB0, 0x06, 0x7F},  // AccentLevel
        {0x90, 0x24, 0x7F}, {0x80, 0x24, 0x40},
    };
    // The first step is due on the very first tick after the key goes down, without waiting for a
    // step length.
    KeyDown(1);
    Tick();
    EXPECT_EQ(TakeSent(), expected);
}

// `arrange` changes the model before the step is played, and `expected` builds the list
// afterwards. Both are functions so that a row of the table can hold its own code.
struct StepCase {
    std::string name;
    int key;
    std::function<void(Engine&)> arrange;
    std::function<MidiList()> expected;
};

// gtest finds this by the type of its argument and uses it to print the parameter in its messages.
void PrintTo(const StepCase& c, std::ostream* out) {
    *out << c.name;
}

// Every sound-parameter write of `part` for the default step values, given flags, numbered
// by the rule.
MidiList DefaultParameterWrites(int part, bool effectSendOn, int channel = 1) {
    // Follows the order of the parameter indices, which is also the order of sending, so the lists
    // can be compared element by element.
    MidiList writes;
    for (int p = 0; p < kSoundParamCount; ++p) {
        // Audio In has no pitch to write, whatever the send flag says.
        if (p == ParamIndex(StepParam::Pitch) && part == 0) {
            continue;
        }
        // The three effect parameters depend on the step's EffectSend value in addition to their
        // own flags.
        if ((p == ParamIndex(StepParam::EffectType) || p == ParamIndex(StepParam::EffectParam1) ||
             p == ParamIndex(StepParam::EffectParam2)) &&
            !effectSendOn) {
            continue;
        }
        int value = kStepParams[p].defaultValue;
        if (p == ParamIndex(StepParam::EffectSend)) {
            value = effectSendOn ? 1 : 0;
        }
        writes = writes + Nrpn(NrpnLsbByRule(part, p), value, channel);
    }
    return writes;
}

class PlayStepTest : public EngineFixture, public ::testing::WithParamInterface<StepCase> {};

TEST_P(PlayStepTest, SendsExactly) {
    const StepCase& c = GetParam();
    // `PlayStep` is called without a key press or a tick, so the case tests the messages of a
    // single step apart from any timing.
    c.arrange(*engine);
    PlayStep(*engine, c.key);
    EXPECT_EQ(TakeSent(), c.expected());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayStepTest,
    ::testing::Values(
        StepCase{"EffectSendOnAddsEffectWritesAfterDelayTime", 2,
                 [](Engine& e) {
                     // Step values are indexed by parameter and then step; this is the first step,
                     // the one that is played.
                     e.model.keySettings[2].steps[ParamIndex(StepParam::EffectSend)][0] = 1;
                 },
                 [] {
                     // The first eight parameters have a block of eight numbers per part, starting
                     // at (part - 1) * 8, so part 2 uses 8 to 15. EffectSend is the fifth of them,
                     // number 12, and is sent as 1. That brings in 98, 99 and 100. The numbers
                     // from 96 up are the same for the other parts.
                     return Preamble() + Nrpn(8, 64) + Nrpn(9, 127) + Nrpn(10, 127) + Nrpn(11, 64) +
                            Nrpn(12, 1) + Nrpn(13, 0) + Nrpn(14, 0) + Nrpn(15, 0) + Nrpn(96, 0) +
                            Nrpn(97, 0) + Nrpn(98, 0) + Nrpn(99, 0) + Nrpn(100, 0) + Nrpn(101, 0) +
                            Nrpn(102, 0) + Nrpn(103, 0) + Nrpn(104, 127) + Trigger(38);
                 }},
        StepCase{"EffectSendOffSkipsEffectWritesWhateverTheirFlags", 10, [](Engine&) {},
                 [] { return Preamble() + DefaultParameterWrites(10, false) + Trigger(47); }},
        StepCase{"AllFlagsOffSendsPreambleAndTrigger", 3,
                 [](Engine& e) {
                     // The flags govern the parameter writes alone, so the preamble and the
                     // trigger remain.
                     for (auto& flag : e.model.patternSettings.sendFlags) {
                         flag = 0;
                     }
                 },
                 [] { return Preamble() + Trigger(40); }},
        StepCase{"OnlyFlagsOfOneAreSent", 4,
                 [](Engine& e) {
                     for (auto& flag : e.model.patternSettings.sendFlags) {
                         flag = 2;  // neither 0 nor 1: not sent
                     }
                     // Level is the second number in the block of part 4: 3 * 8 + 1 = 25.
                     e.model.patternSettings.sendFlags[ParamIndex(StepParam::Level)] = 1;
                 },
                 [] { return Preamble() + Nrpn(25, 127) + Trigger(41); }},
        StepCase{
            "Channel10UsesB9_99_89", 5, [](Engine& e) { e.ChangeMidiOutChannel(10); },
            [] { return Preamble(10) + DefaultParameterWrites(5, false, 10) + Trigger(43, 10); }},
        StepCase{"ChangedTriggerNoteIsUsed", 6, [](Engine& e) { e.ChangeTriggerNote(6, 72); },
                 [] { return Preamble() + DefaultParameterWrites(6, false) + Trigger(72); }},
        StepCase{"AudioInSendsNoPitchAndHoldsItsNote", 0,
                 [](Engine& e) {
                     // Switches on the effect, so that the effect writes of Audio In are covered
                     // too.
                     e.model.keySettings[0].steps[ParamIndex(StepParam::EffectSend)][0] = 1;
                 },
                 [] {
                     MidiList writes = Preamble();
                     // The block of Audio In starts at 80, after that of part 10. It begins with
                     // 81 here because 80 would be the pitch. Number 84 is EffectSend, set to 1
                     // above.
                     for (int lsb = 81; lsb <= 87; ++lsb) {
                         writes =
                             writes + Nrpn(lsb, lsb == 84 ? 1 : kStepParams[lsb - 80].defaultValue);
                     }
                     for (int lsb = 96; lsb <= 104; ++lsb) {
                         writes = writes + Nrpn(lsb, lsb == 104 ? 127 : 0);
                     }
                     // A note-on with no note-off, unlike the trigger of the other parts.
                     return writes + NoteOn(45);
                 }},
        StepCase{"PartOutsideTheTableSendsOnlyThePreamble", 7,
                 [](Engine& e) { e.model.keySettings[7].part = 11; }, [] { return Preamble(); }},
        StepCase{"NegativePartSendsOnlyThePreamble", 8,
                 [](Engine& e) { e.model.keySettings[8].part = -1; }, [] { return Preamble(); }},
        StepCase{"StoredValuesAbove127AreMaskedTo7Bits", 9,
                 [](Engine& e) {
                     // 200 is 0xC8, and its low seven bits are 72. The trigger note 0x1A5 likewise
                     // becomes 0x25, or 37. A data byte above 127 would be read as a status byte.
                     e.model.keySettings[9].steps[ParamIndex(StepParam::Pitch)][0] = 200;
                     e.model.partTable[9].triggerNote = 0x1A5;
                     // Clears every flag after Pitch, so the list is just the one masked value and
                     // the note.
                     for (int p = ParamIndex(StepParam::Level); p < kSoundParamCount; ++p) {
                         e.model.patternSettings.sendFlags[p] = 0;
                     }
                 },
                 [] { return Preamble() + Nrpn(64, 200 & 0x7F) + Trigger(0x25); }}),
    [](const auto& info) { return info.param.name; });

// On, on, off: one note-on for two steps, then its note-off, and the note that was
// switched on is the one switched off even when the trigger note changed meanwhile.
TEST_F(SamplerMessagesTest, AudioInNoteSpansConsecutiveOnSteps) {
    KeySetting& key = keySettings[11];  // Audio In
    // The first step is on by default. With this one on and the range ending at the third, the
    // loop plays on, on, off.
    key.steps[ParamIndex(StepParam::StepOn)][1] = 1;
    patternSettings.endStep = 2;
    KeyDown(11);
    Tick();
    EXPECT_EQ(TakeSent(), Preamble() + DefaultParameterWrites(0, false) + NoteOn(45));
    // Changed while the note is sounding. A release that looked up the trigger note again would
    // send 50 and leave 45 hanging.
    partTable[0].triggerNote = 50;
    Tick(150);
    // The second step repeats its parameter writes but sends no note-on, since the note is still
    // held.
    EXPECT_EQ(TakeSent(), Preamble() + DefaultParameterWrites(0, false));
    Tick(150);
    EXPECT_EQ(TakeSent(), NoteOff(45));
    EXPECT_EQ(key.heldAudioInNotes, 0);
    Tick(150);
    // The loop is back at its first step. The old note has been released, so a new one starts and
    // now takes the changed trigger note.
    EXPECT_EQ(TakeSent(), Preamble() + DefaultParameterWrites(0, false) + NoteOn(50));
}

TEST_F(SamplerMessagesTest, ReleaseAudioInSendsOneNoteOffPerHeldNote) {
    // Plays the step for its side effect: it records 45 as the held note, which the release below
    // needs. The messages it sends are then discarded.
    PlayStep(*engine, 0);
    TakeSent();
    // Sets the count by hand to show that the release sends as many note-offs as it says, then
    // returns it to 0.
    keySettings[0].heldAudioInNotes = 2;
    ReleaseAudioIn(*engine, 0);
    EXPECT_EQ(TakeSent(), NoteOff(45) + NoteOff(45));
    EXPECT_EQ(keySettings[0].heldAudioInNotes, 0);
}

}  // namespace

}  // namespace keytrig::test
