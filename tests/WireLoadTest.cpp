#include <gtest/gtest.h>

#include <memory>

#include "EngineFixture.h"
#include "KeySetups.h"
#include "ModelState.h"
#include "keytrig/engine/offline/WireLoad.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/Model.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

class WireLoadTest : public ::testing::Test {
  protected:
    void SetUp() override { SetDefaultSettings(*model); }

    const std::unique_ptr<Model> model = std::make_unique<Model>();
    KeySetting (&keySettings)[kKeyCount] = model->keySettings;
    PatternSettings& patternSettings = model->patternSettings;
};

TEST_F(WireLoadTest, DefaultsPlayOneStepPerKey) {
    const WireReport report = AnalyzeWireLoad(*model);
    const KeyWireLoad& part1 = report.keys[1];
    EXPECT_EQ(part1.heaviestStep, 0);
    EXPECT_EQ(part1.heaviest.messages, 2 * 3 + 14 * 3 + 2);  // preamble, 14 writes, 2 notes
    EXPECT_EQ(part1.heaviest.bytes, 150);
    EXPECT_EQ(part1.heaviest.runningStatusBytes, 3 + 47 * 2 + 3 + 3);
    EXPECT_DOUBLE_EQ(part1.wireMs, 48.0);
    EXPECT_DOUBLE_EQ(part1.shareOfStep, 48.0 / 150);
    const KeyWireLoad& audioIn = report.keys[0];
    EXPECT_EQ(audioIn.heaviest.messages, 2 * 3 + 13 * 3 + 1);  // no Pitch, note-on only
    EXPECT_TRUE(report.keysThatDoNotFit.empty());
    EXPECT_EQ(report.worstBurst.messages, 12 * 46 + 116 * 50);
    EXPECT_TRUE(report.burstOverflowsBuffer);
}

TEST_F(WireLoadTest, EveryFlagAndEffectSendOnAt300BpmDoesNotFitTheCable) {
    for (KeySetting& key : keySettings) {
        PlayEveryStepAt300Bpm(key);
    }
    const WireReport report = AnalyzeWireLoad(*model);
    EXPECT_EQ(report.keys[2].heaviest.messages, 59);
    EXPECT_DOUBLE_EQ(report.keys[2].wireMs, 59 * 3 * 0.32);
    EXPECT_FALSE(report.keys[2].fits);
    EXPECT_EQ(report.keys[0].heaviestStep, 0) << "Audio In sends its note on the first step only";
    EXPECT_EQ(report.keys[0].heaviest.messages, 2 * 3 + 16 * 3 + 1);
    EXPECT_DOUBLE_EQ(report.keys[0].wireMs, 55 * 3 * 0.32);  // 52.8 ms: over 50 as well
    EXPECT_EQ(report.keysThatDoNotFit.size(), 128u);
    EXPECT_EQ(report.worstBurst.bytes, (12 * 55 + 116 * 59) * 3);
}

// Under a clock a step lasts 720 / bpm pulses at the master tempo, and sent clock pulses
// take their bytes from it. Key 1: 100 BPM (7.2 pulses), 150 bytes a step.
TEST_F(WireLoadTest, UnderAClockStepsLastTheirPulses) {
    struct Case {
        ClockMode mode;
        int32_t tempoTenths;
        bool send;
        double followed;
        double stepMs;
        int clockBytes;
    };
    const Case cases[] = {
        {ClockMode::Free, 1200, false, 0, 150, 0},
        {ClockMode::Internal, 1200, false, 0, 7.2 * 2500 / 120, 0},
        {ClockMode::Internal, 600, true, 0, 7.2 * 2500 / 60, 8},
        {ClockMode::Follow, 1200, true, 0, 7.2 * 2500 / 120, 8},  // 120 before any tempo
        {ClockMode::Follow, 1200, false, 150, 7.2 * 2500 / 150, 0},
    };
    for (const Case& c : cases) {
        model->clockSettings.mode = ClockModeValue(c.mode);
        model->clockSettings.tempoTenths = c.tempoTenths;
        model->clockSettings.sendClock = c.send ? 1 : 0;
        const WireReport report = AnalyzeWireLoad(*model, false, WireClockOf(*model, c.followed));
        const KeyWireLoad& key = report.keys[1];
        EXPECT_DOUBLE_EQ(key.stepMs, c.stepMs) << c.tempoTenths;
        EXPECT_EQ(key.clockBytes, c.clockBytes);
        EXPECT_DOUBLE_EQ(key.wireMs, (150 + c.clockBytes) * 0.32);
        EXPECT_DOUBLE_EQ(key.shareOfStep, key.wireMs / c.stepMs);
        EXPECT_EQ(report.worstBurst.messages, 12 * 46 + 116 * 50 + (c.send ? 1 : 0));
    }
}

// The second pass of a looping default pattern: the preamble and the notes, 24 bytes.
TEST_F(WireLoadTest, ChangedOnlyCostsThePatternsSecondPass) {
    const WireReport report = AnalyzeWireLoad(*model, true);
    EXPECT_EQ(report.keys[1].heaviest.messages, 2 * 3 + 2);
    EXPECT_EQ(report.keys[1].heaviest.bytes, 24);
    EXPECT_DOUBLE_EQ(report.keys[1].wireMs, 24 * 0.32);
    EXPECT_EQ(report.keys[0].heaviest.messages, 2 * 3 + 1) << "Audio In's note went off at step 2";
    EXPECT_EQ(report.worstBurst.bytes, (12 * 7 + 116 * 8) * 3);
    EXPECT_EQ(AnalyzeWireLoad(*model, false).keys[1].heaviest.bytes, 150) << "each run on its own";
}

TEST_F(WireLoadTest, StepsThatAreOffSendNothing) {
    for (KeySetting& key : keySettings) {
        key.steps[ParamIndex(StepParam::StepOn)][0] = 0;
    }
    const WireReport report = AnalyzeWireLoad(*model);
    EXPECT_EQ(report.keys[5].heaviestStep, -1);
    EXPECT_EQ(report.keys[5].heaviest.messages, 0);
    EXPECT_EQ(report.worstBurst.bytes, 0);
    EXPECT_FALSE(report.burstOverflowsBuffer);
}

TEST_F(WireLoadTest, OnlyStepsOfThePatternRangeCount) {
    keySettings[3].steps[ParamIndex(StepParam::StepOn)][10] = 1;
    keySettings[3].steps[ParamIndex(StepParam::EffectSend)][10] = 1;
    patternSettings.startStep = 8;
    patternSettings.endStep = 12;
    const WireReport report = AnalyzeWireLoad(*model);
    EXPECT_EQ(report.keys[3].heaviestStep, 10);
    EXPECT_EQ(report.keys[3].heaviest.messages, 59);
    EXPECT_EQ(report.keys[4].heaviestStep, -1) << "its only step lies outside the range";
}

using WireLoadBesideAPlayingEngineTest = EngineFixture;

// Wire Load opened while keys play: the analysis of a copy of the model taken between two
// passes measures the keys as if stopped, and leaves the live engine as it was: its keys
// playing (an Audio In note still held), its output untouched, "Send Changed Values Only"
// still on and its memory of the values it sent intact, so its next step sends only the
// preamble and the trigger (the analysis forgets and fills a memory of its own, key by key).
TEST_F(WireLoadBesideAPlayingEngineTest, AnalysisOfACopyLeavesTheKeysPlayingAndTheMemoryAlone) {
    engine->SetSendChangedOnly(true);
    keySettings[1].msPerStep = 10;
    for (int s = 0; s < kStepCount; ++s) {
        keySettings[1].steps[ParamIndex(StepParam::StepOn)][s] = 1;
    }
    KeyDown(0);
    KeyDown(1);
    Tick(15);  // key 1 played its steps at ticks 0 and 10
    TakeSent();
    ASSERT_EQ(keySettings[0].heldAudioInNotes, 1);
    const ModelSnapshot before = TakeSnapshot(engine->model);
    const std::size_t written = backend->WrittenCount(kOut);

    const auto copy = std::make_unique<Model>();
    engine->CopyModel(*copy);
    for (const bool changedOnly : {true, false}) {
        const WireReport report = AnalyzeWireLoad(*copy, changedOnly);
        EXPECT_TRUE(report.refusal.empty()) << report.refusal;
        EXPECT_EQ(report.keys[1].heaviest.messages, changedOnly ? 2 * 3 + 2 : 2 * 3 + 14 * 3 + 2);
        EXPECT_EQ(report.keys[0].heaviest.messages, changedOnly ? 2 * 3 + 1 : 2 * 3 + 13 * 3 + 1)
            << "measured from a stopped key: its note goes on again";
        EXPECT_EQ(FirstDifference(TakeSnapshot(engine->model), before), "");
        EXPECT_EQ(backend->WrittenCount(kOut), written);
        EXPECT_TRUE(engine->SendChangedOnly());
        EXPECT_EQ(engineActive, 1);
    }

    Tick(10);  // key 1's step at tick 20
    EXPECT_EQ(TakeSent(), Preamble() + Trigger(36));
    EXPECT_EQ(keySettings[0].heldAudioInNotes, 1);
}

}  // namespace

}  // namespace keytrig::test
