#include <gtest/gtest.h>

#include "KeySetups.h"
#include "keytrig/engine/offline/OfflineEngine.h"
#include "keytrig/engine/offline/WireLoad.h"
#include "keytrig/engine/tick/SentValueMemory.h"
#include "keytrig/midi/port/MidiBackend.h"
#include "keytrig/model/EngineState.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

class WireLoadTest : public ::testing::Test {
  protected:
    void SetUp() override { SetDefaultSettings(); }
};

TEST_F(WireLoadTest, DefaultsPlayOneStepPerKey) {
    const WireReport report = AnalyzeWireLoad();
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
    const WireReport report = AnalyzeWireLoad();
    EXPECT_EQ(report.keys[2].heaviest.messages, 59);
    EXPECT_DOUBLE_EQ(report.keys[2].wireMs, 59 * 3 * 0.32);
    EXPECT_FALSE(report.keys[2].fits);
    EXPECT_EQ(report.keys[0].heaviestStep, 0) << "Audio In sends its note on the first step only";
    EXPECT_EQ(report.keys[0].heaviest.messages, 2 * 3 + 16 * 3 + 1);
    EXPECT_DOUBLE_EQ(report.keys[0].wireMs, 55 * 3 * 0.32);  // 52.8 ms: over 50 as well
    EXPECT_EQ(report.keysThatDoNotFit.size(), 128u);
    EXPECT_EQ(report.worstBurst.bytes, (12 * 55 + 116 * 59) * 3);
}

// The second pass of a looping default pattern: the preamble and the notes, 24 bytes.
TEST_F(WireLoadTest, ChangedOnlyCostsThePatternsSecondPassAndLeavesTheSettingAlone) {
    const WireReport report = AnalyzeWireLoad(true);
    EXPECT_EQ(report.keys[1].heaviest.messages, 2 * 3 + 2);
    EXPECT_EQ(report.keys[1].heaviest.bytes, 24);
    EXPECT_DOUBLE_EQ(report.keys[1].wireMs, 24 * 0.32);
    EXPECT_EQ(report.keys[0].heaviest.messages, 2 * 3 + 1) << "Audio In's note went off at step 2";
    EXPECT_EQ(report.worstBurst.bytes, (12 * 7 + 116 * 8) * 3);
    EXPECT_FALSE(SendChangedOnly());
    EXPECT_EQ(AnalyzeWireLoad(false).keys[1].heaviest.bytes, 150) << "each run on its own";
}

TEST_F(WireLoadTest, StepsThatAreOffSendNothing) {
    for (KeySetting& key : keySettings) {
        key.steps[ParamIndex(StepParam::StepOn)][0] = 0;
    }
    const WireReport report = AnalyzeWireLoad();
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
    const WireReport report = AnalyzeWireLoad();
    EXPECT_EQ(report.keys[3].heaviestStep, 10);
    EXPECT_EQ(report.keys[3].heaviest.messages, 59);
    EXPECT_EQ(report.keys[4].heaviestStep, -1) << "its only step lies outside the range";
}

// The analysis swaps the backend and the output stream: never under a running engine.
TEST_F(WireLoadTest, RefusesWhileTheEngineRunsAndTouchesNothing) {
    VirtualMidiBackend live({{"In", true}, {"Out", false}});
    OfflineEngine engine(live);
    ASSERT_TRUE(engine.Running());
    PortMidiStream* const output = midiSetup.midiOutStream;
    const WireReport report = AnalyzeWireLoad();
    EXPECT_NE(report.refusal.find("engine is running"), std::string::npos) << report.refusal;
    EXPECT_EQ(report.keys[1].heaviest.messages, 0);
    EXPECT_EQ(&midiBackend(), &live);
    EXPECT_EQ(midiSetup.midiOutStream, output);
    EXPECT_EQ(engineActive, 1);
    EXPECT_EQ(live.WrittenCount(OfflineEngine::kOut), 0u);
}

}  // namespace

}  // namespace keytrig::test
