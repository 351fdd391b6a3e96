#include <gtest/gtest.h>

#include <string>

#include "EngineFixture.h"
#include "ExpectedSteps.h"
#include "keytrig/engine/tick/LeftOutReport.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

// A step is sent whole or not at all: an output without room for it leaves it out, counts
// it, and the steps after it go on; what the engine remembers follows what went out.
class BusyOutputTest : public EngineFixture {
  protected:
    // Key 1 (Part 1) with a step every tick, every step on.
    void SetUp() override {
        EngineFixture::SetUp();
        for (int s = 0; s < kStepCount; ++s) {
            keySettings[1].steps[ParamIndex(StepParam::StepOn)][s] = 1;
        }
        keySettings[1].part = 1;
        keySettings[1].msPerStep = 1;
    }
};

TEST_F(BusyOutputTest, AStepWithoutRoomIsLeftOutWholeAndTheNextOneGoesOut) {
    KeyDown(1);
    const std::size_t stepMessages = PlayedDefaultStep(1).size();
    backend->LimitRoom(kOut, stepMessages - 1);
    Tick();
    EXPECT_TRUE(TakeSent().empty()) << "no part of the step may go out";
    EXPECT_EQ(engine->StepsLeftOut(), 1u);
    EXPECT_EQ(keySettings[1].currentStep, 1) << "the key went on to its next step";

    backend->LimitRoom(kOut, std::nullopt);
    Tick();
    EXPECT_EQ(TakeSent(), PlayedDefaultStep(1));
    EXPECT_EQ(engine->StepsLeftOut(), 1u);
}

TEST_F(BusyOutputTest, ChangedOnlyRemembersOnlyWhatWentOut) {
    engine->SetSendChangedOnly(true);
    KeyDown(1);
    backend->LimitRoom(kOut, 0);
    Tick();  // left out: nothing of it is remembered
    backend->LimitRoom(kOut, std::nullopt);
    Tick();
    EXPECT_EQ(TakeSent(), PlayedDefaultStep(1)) << "every value again, none taken as sent";
}

TEST_F(BusyOutputTest, AnAudioInNoteOffWaitsForRoomAndGoesFirst) {
    keySettings[0].part = 0;
    keySettings[0].msPerStep = 1;
    keySettings[0].steps[ParamIndex(StepParam::StepOn)][0] = 1;
    KeyDown(0);
    Tick();  // step 1: Audio In's note 45 on
    TakeSent();
    KeyUp(0);
    KeyDown(1);
    backend->LimitRoom(kOut, 0);
    Tick(3);  // no room: the note-off is owed and key 1's steps are left out
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(engine->StepsLeftOut(), 3u);

    backend->LimitRoom(kOut, std::nullopt);
    Tick();
    const MidiList sent = TakeSent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), NoteOff(45).front()) << "the owed note-off before anything later";
    EXPECT_EQ(MidiList(sent.begin() + 1, sent.end()), PlayedDefaultStep(1));
    EXPECT_EQ(keySettings[0].heldAudioInNotes, 0);
}

TEST_F(BusyOutputTest, TheReportTellsOnlyWhenMoreWasLeftOut) {
    LeftOutReport report;
    EXPECT_EQ(report.Next(*engine), "");
    KeyDown(1);
    backend->LimitRoom(kOut, 0);
    Tick(37);
    EXPECT_EQ(report.Next(*engine), "Midi Out could not keep up: 37 steps left out");
    EXPECT_EQ(report.Next(*engine), "");
    Tick();
    EXPECT_EQ(report.Next(*engine), "Midi Out could not keep up: 38 steps left out");
}

}  // namespace

}  // namespace keytrig::test
