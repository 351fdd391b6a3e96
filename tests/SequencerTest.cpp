#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "ExpectedSteps.h"
#include "RecordingCallbacks.h"
#include "WorkedTimeline.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

class TimelineTest : public EngineFixture, public ::testing::WithParamInterface<TimelineCase> {};

// One key at 100 BPM (150 ms steps), steps 1..4 with 1 and 3 on; down at tick 0, up at 1000.
TEST_P(TimelineTest, SendsAtTheExpectedTicksOnly) {
    const TimelineCase& c = GetParam();
    patternSettings.patternMode = ModeValue(c.mode);
    patternSettings.endStep = kTimelineEndStep;
    keySettings[c.key].steps[ParamIndex(StepParam::StepOn)][kTimelineSecondOnStep] = 1;
    for (int t = 0; t <= c.lastTick; ++t) {
        if (auto in = c.inputs.find(t); in != c.inputs.end()) {
            for (const Input& i : in->second) {
                Feed(i.status, i.key, i.velocity);
            }
        }
        Tick();
        const auto want = c.expected.find(t);
        const MidiList sent = TakeSent();
        if (want == c.expected.end()) {
            ASSERT_TRUE(sent.empty()) << "tick " << t;
            continue;
        }
        ASSERT_EQ(sent, want->second.sent) << "tick " << t;
        if (want->second.loopCount) {
            EXPECT_EQ(keySettings[c.key].loopCount, *want->second.loopCount) << "tick " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WorkedTimeline, TimelineTest, ::testing::ValuesIn(WorkedTimelineCases()),
                         [](const auto& info) { return info.param.name; });

enum class Event { KeyDown, KeyUpNoteOff, KeyUpVelocity0, PanicCommand };

struct StateCase {
    PatternMode mode;
    bool playing;
    Event event;
    int activeAfter;
    bool countersReset;
};

std::string StateCaseName(const ::testing::TestParamInfo<StateCase>& info) {
    static const char* const modes[] = {"PlayOnce", "LoopWhileHeld", "LoopUntilAgain"};
    static const char* const events[] = {"KeyDown", "NoteOff", "Velocity0", "Panic"};
    const StateCase& c = info.param;
    return std::string(modes[ModeValue(c.mode)]) + (c.playing ? "Playing" : "Stopped") +
           events[static_cast<int>(c.event)];
}

void PrintTo(const StateCase& c, std::ostream* out) {
    *out << StateCaseName(::testing::TestParamInfo<StateCase>(c, 0));
}

class StateTableTest : public EngineFixture, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateTableTest, KeyEvent) {
    const StateCase& c = GetParam();
    patternSettings.patternMode = ModeValue(c.mode);
    patternSettings.startStep = 2;
    KeySetting& key = keySettings[60];
    key.active = c.playing ? 1 : 0;
    key.tickCount = 77;
    key.loopCount = 3;
    key.currentStep = 9;
    key.msPerStep = 1000;  // only the step at a restart falls due in this tick
    switch (c.event) {
        case Event::KeyDown:
            KeyDown(60);
            break;
        case Event::KeyUpNoteOff:
            Feed(0x80, 60, 127);
            break;
        case Event::KeyUpVelocity0:
            Feed(0x90, 60, 0);
            break;
        case Event::PanicCommand:
            engine->Panic();
            break;
    }
    if (c.event != Event::PanicCommand) {
        Tick();
    }
    EXPECT_EQ(key.active, c.activeAfter);
    if (c.countersReset) {
        // A restarted key plays its first step (off) in the same tick and moves on.
        const bool restarted = c.activeAfter == 1 && c.event == Event::KeyDown;
        EXPECT_EQ(key.loopCount, 0);
        EXPECT_EQ(key.currentStep, restarted ? 3 : 2);
        EXPECT_EQ(key.tickCount, restarted ? 1 : 0);
    } else {
        EXPECT_EQ(key.loopCount, 3);
        EXPECT_EQ(key.currentStep, 9);
    }
}

using enum Event;
INSTANTIATE_TEST_SUITE_P(
    AllModes, StateTableTest,
    ::testing::Values(
        // stopped key
        StateCase{PatternMode::PlayOnceWhileHeld, false, KeyDown, 1, true},
        StateCase{PatternMode::LoopWhileHeld, false, KeyDown, 1, true},
        StateCase{PatternMode::LoopUntilPressedAgain, false, KeyDown, 1, true},
        StateCase{PatternMode::PlayOnceWhileHeld, false, KeyUpNoteOff, 0, true},
        StateCase{PatternMode::LoopWhileHeld, false, KeyUpVelocity0, 0, true},
        StateCase{PatternMode::LoopUntilPressedAgain, false, KeyUpNoteOff, 0, false},
        StateCase{PatternMode::LoopUntilPressedAgain, false, KeyUpVelocity0, 0, false},
        // playing key
        StateCase{PatternMode::PlayOnceWhileHeld, true, KeyDown, 1, true},
        StateCase{PatternMode::LoopWhileHeld, true, KeyDown, 1, true},
        StateCase{PatternMode::LoopUntilPressedAgain, true, KeyDown, 0, true},
        StateCase{PatternMode::PlayOnceWhileHeld, true, KeyUpNoteOff, 0, true},
        StateCase{PatternMode::LoopWhileHeld, true, KeyUpVelocity0, 0, true},
        StateCase{PatternMode::LoopUntilPressedAgain, true, KeyUpNoteOff, 1, false},
        StateCase{PatternMode::LoopUntilPressedAgain, true, KeyUpVelocity0, 1, false},
        StateCase{PatternMode::PlayOnceWhileHeld, true, PanicCommand, 0, true},
        StateCase{PatternMode::LoopWhileHeld, true, PanicCommand, 0, true},
        StateCase{PatternMode::LoopUntilPressedAgain, true, PanicCommand, 0, true}),
    StateCaseName);

class SequencerTest : public EngineFixture {
  protected:
    // Key `k` on a pattern of step 5 alone, a step every 2 ticks, pressed and ticked once
    // (its first step is sent).
    KeySetting& StartSingleStepLoop(int k) {
        patternSettings.startStep = 5;
        patternSettings.endStep = 5;
        KeySetting& key = keySettings[k];
        key.steps[ParamIndex(StepParam::StepOn)][5] = 1;
        key.msPerStep = 2;
        KeyDown(k);
        Tick();
        return key;
    }
    // The next tick plays the single-step loop's last step before the loop limit.
    static void DueLastStepBeforeLoopLimit(KeySetting& key) {
        key.loopCount = kLoopCountLimit - 1;
        key.tickCount = (kLoopCountLimit - 1) * 2;
    }
};

TEST_F(SequencerTest, StopRequestIsAnsweredAndNothingElseHappens) {
    KeyDown(1);
    Tick();
    TakeSent();
    KeySetting& key = keySettings[1];
    key.steps[ParamIndex(StepParam::StepOn)][1] = 1;
    key.tickCount = 150;  // step 2 is due now
    KeyUp(1);
    engine->queues.SendStopRequest();
    Tick();

    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(engineActive, 0);
    EXPECT_EQ(key.tickCount, 150);
    EXPECT_EQ(key.active, 1) << "input must stay unread";
    EXPECT_TRUE(engine->queues.AcknowledgementArrived());

    engineActive = 1;  // released: the waiting note-off acts, the due step is not played
    Tick();
    EXPECT_EQ(key.active, 0);
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(SequencerTest, InactiveEngineDoesNothing) {
    KeyDown(1);
    engineActive = 0;
    Tick(10);
    EXPECT_EQ(keySettings[1].active, 0);
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(SequencerTest, OtherMessagesStartNothingButEachAsksForARepaint) {
    RecordingCallbacks callbacks;
    engine->SetCallbacks(&callbacks);
    const std::vector<Input> others = {
        {0x91, 60, 100},   // note-on, channel 2
        {0x81, 60, 0},     // note-off, channel 2
        {0xB0, 60, 100},   // control change
        {0xE0, 0, 64},     // pitch bend
        {0x90, 200, 100},  // key number above 127
        {0x90, 61, 200},   // velocity above 127
        {0xF8, 0, 0},      // clock
    };
    for (const Input& i : others) {
        Feed(i.status, i.key, i.velocity);
    }
    Tick(200);
    EXPECT_EQ(callbacks.repaints, static_cast<int>(others.size()));
    for (const KeySetting& key : keySettings) {
        EXPECT_EQ(key.active, 0);
    }
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(SequencerTest, InputChannelFollowsTheChannelCommand) {
    engine->ChangeMidiInChannel(16);
    Feed(0x90, 1, 100);
    Feed(0x9F, 2, 100);
    Tick();
    EXPECT_EQ(keySettings[1].active, 0);
    EXPECT_EQ(keySettings[2].active, 1);
    Feed(0x8F, 2, 0);
    Tick();
    EXPECT_EQ(keySettings[2].active, 0);
}

// 256 events fill the input buffer; the 257th is lost, the reader meets the overflow
// after the 256 and goes on, and the buffer takes input again afterwards.
TEST_F(SequencerTest, InputBufferOverflowIsDroppedAndReadingGoesOn) {
    RecordingCallbacks callbacks;
    engine->SetCallbacks(&callbacks);
    for (int i = 0; i < 256; ++i) {
        Feed(0xB0, 1, 2);
    }
    EXPECT_FALSE(backend->Feed(kIn, midi::MakeMessage(0x90, 5, 100)));
    EXPECT_FALSE(backend->Feed(kIn, midi::MakeMessage(0x90, 6, 100)));
    Tick();
    EXPECT_EQ(callbacks.repaints, 256);
    EXPECT_EQ(keySettings[5].active, 0);
    KeyDown(7);
    Tick();
    EXPECT_EQ(keySettings[7].active, 1);
}

// Start step equal to end step: a step every msPerStep ticks, loopCount one per step,
// and silence once loopCount reaches its limit.
TEST_F(SequencerTest, SingleStepPatternLoopsUntilTheLoopLimit) {
    KeySetting& key = StartSingleStepLoop(1);
    EXPECT_EQ(TakeSent(), PlayedDefaultStep(1));
    Tick(2);
    EXPECT_EQ(key.loopCount, 2);
    EXPECT_EQ(TakeSent(), PlayedDefaultStep(1));

    DueLastStepBeforeLoopLimit(key);
    Tick();
    EXPECT_EQ(TakeSent(), PlayedDefaultStep(1));
    EXPECT_EQ(key.loopCount, kLoopCountLimit);
    Tick(10'000);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(key.tickCount, 1);
    EXPECT_EQ(key.active, 1);
}

// The loop limit ends a key's playing, so an Audio In note it holds ends in that pass.
TEST_F(SequencerTest, AudioInNoteEndsInThePassThatReachesTheLoopLimit) {
    KeySetting& key = StartSingleStepLoop(0);
    TakeSent();
    ASSERT_EQ(key.heldAudioInNotes, 1);
    DueLastStepBeforeLoopLimit(key);
    Tick();
    const MidiList sent = TakeSent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(MidiList{sent.back()}, NoteOff(45));
    EXPECT_EQ(key.heldAudioInNotes, 0);
    Tick(1000);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(key.active, 1);
}

TEST_F(SequencerTest, KeyFallsSilentAtTheTickLimit) {
    KeySetting& key = keySettings[1];
    for (int s = 0; s < kStepCount; ++s) {
        key.steps[ParamIndex(StepParam::StepOn)][s] = 1;
    }
    KeyDown(1);
    Tick();
    TakeSent();
    // 64 steps of 150 ticks: pass 8999 ends exactly at the limit, where step 1 is due.
    key.loopCount = 8999;
    key.currentStep = 63;
    key.tickCount = (8999 * 64 + 63) * 150;
    Tick();
    EXPECT_EQ(TakeSent(), PlayedDefaultStep(1));
    key.tickCount = kTickCountLimit;
    Tick();
    EXPECT_EQ(TakeSent(), PlayedDefaultStep(1)) << "step 1 of pass 9000 falls on the limit itself";
    EXPECT_EQ(key.tickCount, 1);
    Tick(20'000);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(key.active, 1);
}

TEST_F(SequencerTest, TempoChangeOfAPlayingKey) {
    KeySetting& key = keySettings[1];
    key.steps[ParamIndex(StepParam::StepOn)][1] = 1;
    key.steps[ParamIndex(StepParam::StepOn)][2] = 1;
    KeyDown(1);
    Tick(150);  // step 1 at tick 0
    TakeSent();
    key.msPerStep = 300;  // slower: step 2 now due at 300
    Tick(150);
    EXPECT_TRUE(TakeSent().empty());
    Tick();
    EXPECT_EQ(TakeSent(), PlayedDefaultStep(1));  // step 2 at tick 300
    key.msPerStep = 50;  // faster: step 3's boundary (100) lies behind tickCount
    Tick(5000);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(key.active, 1);
}

TEST_F(SequencerTest, PanicReleasesHeldAudioInNoteInTheNextPass) {
    KeyDown(0);
    KeyDown(1);
    Tick();
    TakeSent();
    ASSERT_EQ(keySettings[0].heldAudioInNotes, 1);
    engine->Panic();
    EXPECT_EQ(keySettings[0].heldAudioInNotes, 1);
    Tick();
    EXPECT_EQ(TakeSent(), NoteOff(45));
    Tick(1000);
    EXPECT_TRUE(TakeSent().empty());
}

// Hostile values (only a preset this program did not write holds them) never index out of
// range and never send a data byte above 127.
TEST_F(SequencerTest, OutOfRangeValuesStaySafe) {
    patternSettings.startStep = -3;
    patternSettings.endStep = 200;
    for (int k = 0; k < kKeyCount; ++k) {
        KeySetting& key = keySettings[k];
        key.part = k % 3 == 0 ? 57 : k % 11;
        key.msPerStep = k % 5 == 0 ? -7 : 1 + k % 3;
        for (int p = 0; p < kStepParamCount; ++p) {
            for (int s = 0; s < kStepCount; ++s) {
                key.steps[p][s] =
                    (p == ParamIndex(StepParam::StepOn)) ? (s + k) % 3 : 0x7FFF0000 + s * 977 + p;
            }
        }
    }
    for (int p = 0; p < kPartCount; ++p) {
        partTable[p].triggerNote = 1000 + p;
    }
    for (int k = 0; k < kKeyCount; ++k) {
        KeyDown(k);
    }
    Tick(2000);
    patternSettings.startStep = 40;
    patternSettings.endStep = 10;  // start above end: no wrap ever comes
    engine->Panic();
    for (int k = 0; k < kKeyCount; k += 2) {
        KeyDown(k);
    }
    Tick(2000);
    const MidiList sent = TakeSent();
    EXPECT_FALSE(sent.empty());
    for (const MidiBytes& m : sent) {
        ASSERT_GE(m.status, 0x80);
        ASSERT_LT(m.data1, 0x80);
        ASSERT_LT(m.data2, 0x80);
    }
}

}  // namespace

}  // namespace keytrig::test
