#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "EngineState.h"
#include "EventText.h"
#include "KeySettings.h"
#include "MidiSetup.h"
#include "PortMidiBackend.h"
#include "Renderer.h"
#include "Sequencer.h"
#include "SmfReader.h"
#include "WorkedTimeline.h"

namespace {

class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetGlobalsToProcessStart();
        SetDefaultSettings();
    }
    void TearDown() override { ResetGlobalsToProcessStart(); }
};

std::vector<TimedMessage> ExpectedMessages(const TimelineCase& c) {
    std::vector<TimedMessage> messages;
    for (const auto& [tick, expectation] : c.expected) {
        for (const MidiBytes& m : expectation.sent) {
            messages.push_back({tick, m.ToMessage()});
        }
    }
    return messages;
}

RenderOptions TimelineOptions(const TimelineCase& c) {
    RenderOptions options;
    options.patternMode = c.mode;
    options.endStep = kTimelineEndStep;
    return options;
}

std::vector<TimedMessage> RenderOrFail(const std::vector<TimedMessage>& input,
                                       const RenderOptions& options, int64_t durationMs) {
    CollectingSink sink;
    const Result<RenderSummary> summary = Render(input, options, durationMs, sink);
    EXPECT_TRUE(summary) << summary.error();
    return sink.messages;
}

// The same performance written in several styles the format allows.
std::string TimelineText(const TimelineCase& c) {
    std::string text = "# " + c.name + "\n\n";
    bool upper = false;
    for (const auto& [tick, inputs] : c.inputs) {
        for (const Input& i : inputs) {
            char line[64];
            std::snprintf(line, sizeof line,
                          upper ? "%d\t%X 0%x %x  # key\r\n" : "%d %x %02x %02x\n", tick, i.status,
                          i.key, i.velocity);
            text += line;
            upper = !upper;
        }
    }
    return text;
}

// A type 1 file of division 96: the tempo map in track 1 (600,000 µs a quarter, then
// 499,000 from tick 96, then 480,000 from tick 173), the notes in track 2 with running
// status. Ticks 0, 173 and 233 fall at 0, 1000.24 and 1300.24 ms.
std::vector<uint8_t> TimelineMidiFile(const TimelineCase& c) {
    const std::map<int, uint32_t> tickOfMs = {{0, 0}, {1000, 173}, {1300, 233}};
    auto vlq = [](std::vector<uint8_t>& out, uint32_t v) {
        if (v >= 0x80) {
            out.push_back(static_cast<uint8_t>(0x80 | v >> 7));
        }
        out.push_back(v & 0x7F);
    };
    auto chunk = [](std::vector<uint8_t>& file, const char* id, const std::vector<uint8_t>& body) {
        file.insert(file.end(), id, id + 4);
        const uint32_t n = static_cast<uint32_t>(body.size());
        for (int shift = 24; shift >= 0; shift -= 8) {
            file.push_back(static_cast<uint8_t>(n >> shift));
        }
        file.insert(file.end(), body.begin(), body.end());
    };
    const std::vector<uint8_t> tempoTrack = {
        0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,  // 600,000
        0x60, 0xFF, 0x51, 0x03, 0x07, 0x9D, 0x38,  // tick 96: 499,000
        0x4D, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  // tick 173: 480,000
        0x00, 0xFF, 0x2F, 0x00};
    std::vector<uint8_t> noteTrack;
    uint32_t lastTick = 0;
    int runningStatus = -1;
    for (const auto& [ms, inputs] : c.inputs) {
        for (const Input& i : inputs) {
            const uint32_t tick = tickOfMs.at(ms);
            vlq(noteTrack, tick - lastTick);
            lastTick = tick;
            if (i.status != runningStatus) {
                noteTrack.push_back(static_cast<uint8_t>(i.status));
                runningStatus = i.status;
            }
            noteTrack.push_back(static_cast<uint8_t>(i.key));
            noteTrack.push_back(static_cast<uint8_t>(i.velocity));
        }
    }
    noteTrack.insert(noteTrack.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file;
    chunk(file, "MThd", {0x00, 0x01, 0x00, 0x02, 0x00, 0x60});
    chunk(file, "MTrk", tempoTrack);
    chunk(file, "MTrk", noteTrack);
    return file;
}

class RenderTimelineTest : public RenderTest, public ::testing::WithParamInterface<TimelineCase> {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        keySettings[GetParam().key].steps[StepOn][kTimelineSecondOnStep] = 1;
    }
};

TEST_P(RenderTimelineTest, FromEventText) {
    const TimelineCase& c = GetParam();
    const Result<std::vector<TimedMessage>> input = ParseEventText(TimelineText(c));
    ASSERT_TRUE(input) << input.error();
    EXPECT_EQ(RenderOrFail(*input, TimelineOptions(c), c.lastTick + 1), ExpectedMessages(c));
}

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

// The options stand in for the model's pattern settings and channels, and everything the
// render touched is as before afterwards.
TEST_F(RenderTest, OptionsOverrideTheModelWhichIsRestoredAfterwards) {
    patternSettings.patternMode = PlayOnceWhileHeld;
    patternSettings.startStep = 10;
    patternSettings.endStep = 20;
    SetMidiInChannel(3);
    SetMidiOutChannel(4);
    keySettings[9].active = 1;
    keySettings[9].tickCount = 77;
    keySettings[9].currentStep = 12;
    keySettings[4].steps[StepOn][2] = 1;  // step 3, the whole range below
    keySettings[5].steps[StepOn][2] = 1;

    RenderOptions options;
    options.patternMode = LoopWhileHeld;
    options.startStep = 2;
    options.endStep = 2;
    options.inChannel = 2;
    options.outChannel = 10;
    const std::vector<TimedMessage> input = {{0, Pm_Message(0x90, 4, 100)},  // channel 1
                                             {0, Pm_Message(0x91, 5, 100)},
                                             {400, Pm_Message(0x81, 5, 0)}};
    const std::vector<TimedMessage> sent = RenderOrFail(input, options, 1000);

    std::vector<int64_t> triggerTicks;
    for (const TimedMessage& m : sent) {
        ASSERT_EQ(Pm_MessageStatus(m.message) & 0x0F, 9) << "output channel 10";
        if (Pm_MessageStatus(m.message) == 0x99) {
            EXPECT_EQ(Pm_MessageData1(m.message), partTable[5].triggerNote);
            triggerTicks.push_back(m.ms);
        }
    }
    EXPECT_EQ(triggerTicks, (std::vector<int64_t>{0, 150, 300}));

    EXPECT_EQ(patternSettings.patternMode, PlayOnceWhileHeld);
    EXPECT_EQ(patternSettings.startStep, 10);
    EXPECT_EQ(patternSettings.endStep, 20);
    EXPECT_EQ(midiSetup.midiInChannel, 3);
    EXPECT_EQ(midiSetup.inNoteOnStatus, 0x92);
    EXPECT_EQ(midiSetup.outControlStatus, 0xB3);
    EXPECT_EQ(keySettings[9].active, 1);
    EXPECT_EQ(keySettings[9].tickCount, 77);
    EXPECT_EQ(keySettings[9].currentStep, 12);
    EXPECT_EQ(keySettings[5].active, 0);
    EXPECT_EQ(engineActive, 0);
    EXPECT_EQ(toEngineQueue, nullptr);
    EXPECT_EQ(fromEngineQueue, nullptr);
    EXPECT_EQ(midiSetup.midiInStream, nullptr);
    EXPECT_EQ(midiSetup.midiOutStream, nullptr);
    EXPECT_NE(dynamic_cast<PortMidiBackend*>(&midiBackend()), nullptr);
}

// More events in one millisecond than PortMidi's default input buffer of 256: none is lost.
TEST_F(RenderTest, DenseBurstReachesTheEngineWhole) {
    std::vector<TimedMessage> input;
    for (int i = 0; i < 300; ++i) {
        input.push_back({5, Pm_Message(0xB0, 1, 2)});
    }
    for (int key = 0; key < kKeyCount; ++key) {
        input.push_back({5, Pm_Message(0x90, key, 100)});
    }
    int noteOns = 0;
    for (const TimedMessage& m : RenderOrFail(input, RenderOptions{}, 6)) {
        EXPECT_EQ(m.ms, 5);
        noteOns += Pm_MessageStatus(m.message) == 0x90 ? 1 : 0;
    }
    EXPECT_EQ(noteOns, kKeyCount);
}

class RefusingSink final : public TimedMessageSink {
  public:
    bool Add(int64_t, PmMessage) override { return ++count < 3; }
    int count = 0;
};

TEST_F(RenderTest, RefusesBadRequestsAndStopsWhenTheOutputFails) {
    const std::vector<TimedMessage> keyDown = {{0, Pm_Message(0x90, 1, 100)}};
    struct Case {
        std::vector<TimedMessage> input;
        RenderOptions options;
        int64_t durationMs;
        const char* error;
    };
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
        const Result<RenderSummary> result = Render(c.input, c.options, c.durationMs, sink);
        ASSERT_FALSE(result) << c.error;
        EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
        EXPECT_TRUE(sink.messages.empty());
    }

    engineActive = 1;
    CollectingSink sink;
    EXPECT_EQ(Render(keyDown, {}, 10, sink).error(),
              "the engine is running: a render needs it stopped");
    engineActive = 0;

    RefusingSink refusing;
    EXPECT_EQ(Render(keyDown, {}, 10, refusing).error(), "the output stopped the render at tick 0");
    EXPECT_EQ(refusing.count, 3);
    EXPECT_EQ(engineActive, 0);
    EXPECT_EQ(toEngineQueue, nullptr);
}

TEST_F(RenderTest, DefaultDurationRunsOneSecondPastTheLastEvent) {
    EXPECT_EQ(DefaultRenderDurationMs({}), 1000);
    const std::vector<TimedMessage> input = {{3, 0x90}, {2500, 0x80}};
    EXPECT_EQ(DefaultRenderDurationMs(input), 3500);
}

}  // namespace
