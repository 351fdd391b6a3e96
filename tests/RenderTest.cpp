/*
 * Renders timed MIDI input through the sequencer offline and checks the messages that come out,
 * with the millisecond of each. A test arranges the fixture's model, builds an input list and
 * `RenderOptions`, and lets `Render` fill a sink whose content is compared with worked-out
 * results. The same model belongs to a running engine, so some tests snapshot it first and compare
 * afterwards. Input must be in time order and start no earlier than 0. Steps in the options count
 * from 0 but from 1 in error texts, while channels count from 1 in both.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "ModelState.h"
#include "TimelineFiles.h"
#include "WorkedTimeline.h"
#include "keytrig/engine/offline/Renderer.h"
#include "keytrig/io/EventText.h"
#include "keytrig/io/SmfReader.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace io;

namespace {

using midi::MakeMessage;
using midi::MessageData1;
using midi::MessageStatus;

// Renders of the model of a live engine (the fixture's, running on virtual ports of its
// own), which no render may touch.
class RenderTest : public EngineFixture {
  protected:
    // A failed render is recorded as a test failure but does not end the test, since a function
    // that returns a value cannot use ASSERT. The caller then gets whatever reached the sink
    // before the failure.
    std::vector<TimedMessage> RenderOrFail(const std::vector<TimedMessage>& input,
                                           const RenderOptions& options, int64_t durationMs) {
        CollectingSink sink;
        const Result<RenderSummary> summary =
            Render(engine->model, input, options, durationMs, sink);
        EXPECT_TRUE(summary) << summary.error();
        return sink.messages;
    }
    // The live engine as it was: its model, still running, nothing sent on its ports.
    void ExpectLiveEngineUntouched(const ModelSnapshot& before) {
        // Comparing whole snapshots also catches changes to fields that a test does not name.
        EXPECT_EQ(FirstDifference(TakeSnapshot(engine->model), before), "");
        EXPECT_EQ(engineActive, 1);
        EXPECT_TRUE(engine->queues.Made());
        EXPECT_NE(engine->runtime.midiInStream, nullptr);
        EXPECT_NE(engine->runtime.midiOutStream, nullptr);
        EXPECT_EQ(backend->WrittenCount(kOut), 0u);
        EXPECT_EQ(engine->MessagesSent(), 0u);
    }
};

// Options not set here keep their defaults.
RenderOptions TimelineOptions(const TimelineCase& c) {
    RenderOptions options;
    options.patternMode = ModeValue(c.mode);
    options.endStep = kTimelineEndStep;
    return options;
}

// `RenderTest` already derives from gtest's `Test`, so the parameter comes from
// `WithParamInterface`. `TestWithParam` would bring in a second `Test` base.
class RenderTimelineTest : public RenderTest, public ::testing::WithParamInterface<TimelineCase> {
  protected:
    void SetUp() override {
        // The base set-up runs first, so the extra step is added to the model as that leaves it.
        RenderTest::SetUp();
        keySettings[GetParam().key].steps[ParamIndex(StepParam::StepOn)][kTimelineSecondOnStep] = 1;
    }
};

TEST_P(RenderTimelineTest, FromEventText) {
    const TimelineCase& c = GetParam();
    const Result<std::vector<TimedMessage>> input = ParseEventText(TimelineText(c));
    ASSERT_TRUE(input) << input.error();
    // A render of n ms covers the ticks 0 to n - 1, so the duration must be one more than the last
    // tick for that tick to be played.
    EXPECT_EQ(RenderOrFail(*input, TimelineOptions(c), c.lastTick + 1), ExpectedMessages(c));
}

// Expects the very messages of the event text test, so converting file ticks through the tempo
// changes must land on the same milliseconds.
TEST_P(RenderTimelineTest, FromMidiFileOfDivision96WithTempoChanges) {
    const TimelineCase& c = GetParam();
    const Result<SmfSequence> sequence = ReadSmf(TimelineMidiFile(c));
    ASSERT_TRUE(sequence) << sequence.error();
    EXPECT_EQ(RenderOrFail(ToTimedMessages(*sequence), TimelineOptions(c), c.lastTick + 1),
              ExpectedMessages(c));
}

INSTANTIATE_TEST_SUITE_P(WorkedTimeline, RenderTimelineTest,
                         ::testing::ValuesIn(WorkedTimelineCases()),
                         [](const auto& info) { return info.param.name; });

// The options stand in for the model's pattern settings and channels; the render runs an
// engine of its own beside the live one, which stays as it was.
TEST_F(RenderTest, OptionsOverrideTheModelAndTheLiveEngineIsUntouched) {
    // These values all conflict with the options below, so a render that read them in place of the
    // options, or wrote its options back, would show.
    patternSettings.patternMode = ModeValue(PatternMode::PlayOnceWhileHeld);
    patternSettings.startStep = 10;
    patternSettings.endStep = 20;
    SetMidiInChannel(midiSetup, 3);
    SetMidiOutChannel(midiSetup, 4);
    // A key caught in mid-play: the render must neither carry it on in its own output nor move its
    // counters in the live model.
    keySettings[9].active = 1;
    keySettings[9].tickCount = 77;
    keySettings[9].currentStep = 12;
    keySettings[4].steps[ParamIndex(StepParam::StepOn)][2] = 1;  // step 3, the whole range below
    keySettings[5].steps[ParamIndex(StepParam::StepOn)][2] = 1;
    const ModelSnapshot before = TakeSnapshot(engine->model);

    RenderOptions options;
    options.patternMode = ModeValue(PatternMode::LoopWhileHeld);
    // Start and end are the same step, so the pattern is a loop of one step, and each pass over it
    // triggers again.
    options.startStep = 2;
    options.endStep = 2;
    options.inChannel = 2;
    options.outChannel = 10;
    // Key 4 has its step on too, but its note-on comes on channel 1 while the render listens on
    // channel 2 (status 0x91), so it must stay silent.
    const std::vector<TimedMessage> input = {{0, MakeMessage(0x90, 4, 100)},  // channel 1
                                             {0, MakeMessage(0x91, 5, 100)},
                                             {400, MakeMessage(0x81, 5, 0)}};
    const std::vector<TimedMessage> sent = RenderOrFail(input, options, 1000);

    std::vector<int64_t> triggerTicks;
    for (const TimedMessage& m : sent) {
        ASSERT_EQ(MessageStatus(m.message) & 0x0F, 9) << "output channel 10";
        if (MessageStatus(m.message) == 0x99) {
            EXPECT_EQ(MessageData1(m.message), partTable[5].triggerNote);
            triggerTicks.push_back(m.ms);
        }
    }
    // Key 5 is held from 0 to 400 ms with steps of 150 ms, which gives triggers at 0, 150 and 300.
    // The next would be due at 450, after the release.
    EXPECT_EQ(triggerTicks, (std::vector<int64_t>{0, 150, 300}));

    EXPECT_EQ(patternSettings.patternMode, ModeValue(PatternMode::PlayOnceWhileHeld));
    EXPECT_EQ(patternSettings.startStep, 10);
    EXPECT_EQ(patternSettings.endStep, 20);
    EXPECT_EQ(midiSetup.midiInChannel, 3);
    // A status byte is the message type plus the channel less one: 0x90 + 2 for input channel 3
    // and, below, 0xB0 + 3 for output channel 4.
    EXPECT_EQ(midiSetup.inNoteOnStatus, 0x92);
    EXPECT_EQ(midiSetup.outControlStatus, 0xB3);
    EXPECT_EQ(keySettings[9].active, 1);
    EXPECT_EQ(keySettings[9].tickCount, 77);
    EXPECT_EQ(keySettings[9].currentStep, 12);
    // Key 5 played in the render, yet in the live model it was never pressed.
    EXPECT_EQ(keySettings[5].active, 0);
    ExpectLiveEngineUntouched(before);
}

// Every value differs from the one its NRPN number had on the step before, also across
// the loop: changed-only leaves nothing out. On repeating defaults it leaves out the writes.
TEST_F(RenderTest, ChangedOnlyIsIdenticalWhereValuesNeverRepeat) {
    KeySetting& key = keySettings[1];
    for (int s = 0; s < kStepCount; ++s) {
        key.steps[ParamIndex(StepParam::StepOn)][s] = 1;
        // From one step to the next, `EffectSend` flips between 0 and 1 and the other values move
        // by one. For example, parameter 3 is 6 on step 0 and 7 on step 1.
        for (int p = 0; p < kSoundParamCount; ++p) {
            key.steps[p][s] = p == ParamIndex(StepParam::EffectSend) ? s % 2 : (s + 2 * p) % 128;
        }
    }
    key.msPerStep = 2;
    const std::vector<TimedMessage> input = {{0, MakeMessage(0x90, 1, 100)}};
    RenderOptions changedOnly;
    changedOnly.changedOnly = true;
    const std::vector<TimedMessage> lean = RenderOrFail(input, changedOnly, 300);
    const std::vector<TimedMessage> every = RenderOrFail(input, RenderOptions{}, 300);
    // Guards the comparison below, which two empty or very short renders would pass as well.
    ASSERT_GT(every.size(), 1000u);
    EXPECT_TRUE(lean == every);
    EXPECT_FALSE(engine->SendChangedOnly()) << "the live engine's setting is its own";

    // Clears the varied values, so that the two steps played next hold the same ones.
    SetDefaultSettings(engine->model);
    keySettings[1].steps[ParamIndex(StepParam::StepOn)][1] = 1;
    // The first step sends 2 preamble and 14 parameter writes of 3 messages each, then a note-on
    // and note-off: 50. The second, at 150 ms, repeats its values and sends just the preamble (2 *
    // 3) and the two notes: 8. A third step would fall at 300 ms, past the end, so the total is
    // 58.
    EXPECT_EQ(RenderOrFail(input, changedOnly, 200).size(), 16u * 3 + 2 + 2 * 3 + 2);
}

// More events in one millisecond than PortMidi's default input buffer of 256: none is lost.
TEST_F(RenderTest, DenseBurstReachesTheEngineWhole) {
    std::vector<TimedMessage> input;
    // The filler alone exceeds 256 events and comes before the notes, so a buffer that dropped its
    // overflow would lose note-ons, which the count at the end reveals.
    for (int i = 0; i < 300; ++i) {
        input.push_back({5, MakeMessage(0xB0, 1, 2)});
    }
    for (int key = 0; key < kKeyCount; ++key) {
        input.push_back({5, MakeMessage(0x90, key, 100)});
    }
    int noteOns = 0;
    // With a duration of 6 the last tick is 5, the one the burst falls on, so every message must
    // carry that time.
    for (const TimedMessage& m : RenderOrFail(input, RenderOptions{}, 6)) {
        EXPECT_EQ(m.ms, 5);
        noteOns += MessageStatus(m.message) == 0x90 ? 1 : 0;
    }
    EXPECT_EQ(noteOns, kKeyCount);
}

// Accepts two messages and refuses from the third on. The count includes the refused call.
class RefusingSink final : public TimedMessageSink {
  public:
    bool Add(int64_t, midi::MessageWord) override { return ++count < 3; }
    int count = 0;
};

TEST_F(RenderTest, RefusesBadRequestsAndStopsWhenTheOutputFails) {
    const std::vector<TimedMessage> keyDown = {{0, MakeMessage(0x90, 1, 100)}};
    const ModelSnapshot before = TakeSnapshot(engine->model);
    struct Case {
        std::vector<TimedMessage> input;
        RenderOptions options;
        int64_t durationMs;
        const char* error;
    };
    // The first row fails on its second event because 4 comes after 5. Equal times are allowed, as
    // the dense burst shows. Zero-based steps 5 and 4 are reported as 6 and 5, and step 64 as 65.
    const std::vector<Case> cases = {
        {{{5, 0x90}, {4, 0x90}}, {}, 10, "input event 2 at 4 ms is out of time order"},
        {{{-1, 0x90}}, {}, 10, "input event 1 at -1 ms is out of time order"},
        {keyDown, {.patternMode = 3}, 10, "pattern mode 3 is not 0, 1 or 2"},
        {keyDown, {.startStep = 5, .endStep = 4}, 10, "steps 6 to 5 are not a range"},
        {keyDown, {.endStep = 64}, 10, "steps 1 to 65 are not a range"},
        {keyDown, {.inChannel = 0}, 10, "channels must lie within 1 to 16"},
        {keyDown, {.outChannel = 17}, 10, "channels must lie within 1 to 16"},
        {keyDown, {}, -1, "the duration -1 ms is negative"},
    };
    for (const Case& c : cases) {
        CollectingSink sink;
        const Result<RenderSummary> result =
            Render(engine->model, c.input, c.options, c.durationMs, sink);
        ASSERT_FALSE(result) << c.error;
        EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
        // A bad request is turned down before anything is sent, so the sink stays empty.
        EXPECT_TRUE(sink.messages.empty());
    }

    RefusingSink refusing;
    EXPECT_EQ(Render(engine->model, keyDown, {}, 10, refusing).error(),
              "the output stopped the render at tick 0");
    // Exactly 3 means that the render did not offer another message once the sink had refused one.
    EXPECT_EQ(refusing.count, 3);
    ExpectLiveEngineUntouched(before);
}

TEST_F(RenderTest, DefaultDurationRunsOneSecondPastTheLastEvent) {
    // Without events the second is counted from 0.
    EXPECT_EQ(DefaultRenderDurationMs({}), 1000);
    const std::vector<TimedMessage> input = {{3, 0x90}, {2500, 0x80}};
    EXPECT_EQ(DefaultRenderDurationMs(input), 3500);
}

}  // namespace

}  // namespace keytrig::test
