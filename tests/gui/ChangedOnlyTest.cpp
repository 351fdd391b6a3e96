/*
 * Tests the setting that leaves out parameter values already sent, by counting the messages that
 * reach the virtual output. Steps of key 1 are played with the setting on, and a full step and a
 * lean one differ in length, so the count alone tells whether the sent values are still
 * remembered. A table of events shows which of them make the engine forget. The wire-load window
 * is then checked to measure both forms without disturbing the live engine's setting, its playing
 * key or its memory.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <functional>
#include <string>

#include "AppFixture.h"
#include "MidiBytes.h"
#include "TempFolder.h"
#include "Wait.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/app/StatusBarPanes.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/tick/SamplerMessages.h"
#include "keytrig/io/PresetFile.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/resources/CommandIds.h"
#include "keytrig/ui/WireLoadWindow.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;
using namespace app;

namespace {

constexpr int kInDevice = 0;
constexpr int kOutDevice = 1;
// Counts of messages, not bytes: a full step is 3 * 16 + 2 = 50 and a lean one 3 * 2 + 2 = 8, so
// the 42 left out are the 3 * 14 parameter values.
constexpr std::size_t kFullDefaultStep = 3 * (2 + 14) + 2;
constexpr std::size_t kLeanDefaultStep = 3 * 2 + 2;

class ChangedOnlyTest : public AppFixture {
  public:
    using AppFixture::app;  // for the events of the table
    using AppFixture::Trigger;

  protected:
    // Key 1's first step with the engine held, so it lands between two of the timer's
    // passes; returns how many messages it wrote.
    std::size_t PlayKey1Step() {
        // Held before the first count is read, so that no timer pass can add messages to the
        // difference. The step index goes back to 0 so that repeated calls play the same step, and
        // a changed count comes from what is remembered.
        const EngineHeld held(Engine());
        const std::size_t before = backend->WrittenCount(kOutDevice);
        Live().keySettings[1].currentStep = 0;
        PlayStep(Engine(), 1);
        return backend->WrittenCount(kOutDevice) - before;
    }
};

TEST_F(ChangedOnlyTest, MenuItemEndsSendTheseParametersAndIsRememberedAcrossRuns) {
    QAction* item = Action(kSendChangedOnlyCommand);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Send Changed Values Only");
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    const QList<QAction*> menu = qobject_cast<QMenu*>(item->parent())->actions();
    const auto at = menu.indexOf(item);
    ASSERT_GE(at, 1);
    EXPECT_TRUE(menu[at - 1]->isSeparator());
    EXPECT_EQ(menu[at - 2], Action(kSendParameterCommands.last));
    EXPECT_EQ(menu[at + 1], Action(kWireLoadCommand));
    item->hover();
    EXPECT_EQ(frame->StatusPanes()->Message(),
              "Leave out parameter values the sampler already holds; Panic sends everything "
              "again");

    Trigger(kSendChangedOnlyCommand);
    EXPECT_TRUE(Action(kSendChangedOnlyCommand)->isChecked());
    EXPECT_TRUE(Engine().SendChangedOnly());
    // The restart ends the old window along with `item`, so the action is looked up again from
    // here on.
    ASSERT_TRUE(StartApp());  // a new engine, at the process-start state
    EXPECT_TRUE(Action(kSendChangedOnlyCommand)->isChecked());
    EXPECT_TRUE(Engine().SendChangedOnly());

    Trigger(kSendChangedOnlyCommand);
    ASSERT_TRUE(StartApp());
    EXPECT_FALSE(Action(kSendChangedOnlyCommand)->isChecked());
    EXPECT_FALSE(Engine().SendChangedOnly());
}

// One row of the table: `event` runs between two steps, and `nextStep` is the message count
// expected of the step after it, 50 if the event makes the engine forget and 8 if not.
struct ForgetCase {
    std::string name;
    std::function<void(ChangedOnlyTest&, const TempFolder&)> event;
    std::size_t nextStep;
};

void PrintTo(const ForgetCase& c, std::ostream* out) {
    *out << c.name;
}

class ChangedOnlyForgetTest : public ChangedOnlyTest,
                              public ::testing::WithParamInterface<ForgetCase> {};

// The first asserted step sends 50 messages and fills the memory, the second sends 8 and proves
// that it is in use; without them the count after the event would say nothing about the event. The
// preset is saved first, while the model still has its start-up values.
TEST_P(ChangedOnlyForgetTest, NextStepSends) {
    TempFolder folder;
    ASSERT_TRUE(io::SavePresetFile(Engine(), folder / "defaults.preset"));
    Trigger(kInItem);
    Trigger(kOutItem);
    Trigger(kSendChangedOnlyCommand);
    ASSERT_EQ(PlayKey1Step(), kFullDefaultStep);
    ASSERT_EQ(PlayKey1Step(), kLeanDefaultStep);
    GetParam().event(*this, folder);
    EXPECT_EQ(PlayKey1Step(), GetParam().nextStep);
}

INSTANTIATE_TEST_SUITE_P(
    Events, ChangedOnlyForgetTest,
    ::testing::Values(
        ForgetCase{"Nothing", [](ChangedOnlyTest&, const TempFolder&) {}, kLeanDefaultStep},
        ForgetCase{"SendParameterToggled",
                   [](ChangedOnlyTest& t, const TempFolder&) {
                       t.Trigger(kSendParameterCommands.first);
                       t.Trigger(kSendParameterCommands.first);
                   },
                   kLeanDefaultStep},
        ForgetCase{"DeviceSelection",
                   [](ChangedOnlyTest& t, const TempFolder&) { t.Trigger(AppFixture::kOutItem); },
                   kFullDefaultStep},
        ForgetCase{"OutputChannel",
                   [](ChangedOnlyTest& t, const TempFolder&) {
                       t.Trigger(kMidiOutChannelCommands.first + 1);
                   },
                   kFullDefaultStep},
        ForgetCase{"Panic", [](ChangedOnlyTest& t, const TempFolder&) { t.Trigger(kPanicCommand); },
                   kFullDefaultStep},
        ForgetCase{"New", [](ChangedOnlyTest& t, const TempFolder&) { t.Trigger(kFileNewCommand); },
                   kFullDefaultStep},
        ForgetCase{"PresetRead",
                   [](ChangedOnlyTest& t, const TempFolder& folder) {
                       ASSERT_TRUE(t.app->OpenDocumentFile(
                           QString::fromStdString((folder / "defaults.preset").string())));
                   },
                   kFullDefaultStep},
        ForgetCase{"SwitchedOffAndOn",
                   [](ChangedOnlyTest& t, const TempFolder&) {
                       // The setting ends switched on as before, yet the values count as unsent.
                       t.Trigger(kSendChangedOnlyCommand);
                       t.Trigger(kSendChangedOnlyCommand);
                   },
                   kFullDefaultStep}),
    [](const auto& info) { return info.param.name; });

TEST_F(ChangedOnlyTest, WireLoadWindowFollowsTheModelWhenReopened) {
    Trigger(kWireLoadCommand);
    CWireLoadWindow* window = frame->WireLoadWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // 50 messages of 3 bytes make 150, and the 8 of a lean step make 24.
    EXPECT_EQ(window->Figures().everyValue.keys[1].heaviest.bytes, 150);
    EXPECT_EQ(window->Figures().changedOnly.keys[1].heaviest.bytes, 24);
    EXPECT_FALSE(window->Figures().changedOnlyOn);
    EXPECT_FALSE(window->grab().isNull());

    window->close();
    // Both changes are made while the window is closed, so the figures below can be right only if
    // opening it again measures the model afresh.
    Trigger(kSendParameterCommands.first + ParamIndex(StepParam::Level));
    Trigger(kSendChangedOnlyCommand);
    Trigger(kWireLoadCommand);
    EXPECT_EQ(frame->WireLoadWindow(), window);
    EXPECT_TRUE(window->isVisible());
    // Switching Level off takes three 3-byte messages out of the step: 150 - 9 = 141.
    EXPECT_EQ(window->Figures().everyValue.keys[1].heaviest.bytes, 150 - 9);
    EXPECT_TRUE(window->Figures().changedOnlyOn);
    EXPECT_TRUE(Engine().SendChangedOnly()) << "the analysis leaves the setting alone";
}

// The window measures a copy of the model on an engine of its own: the playing key goes
// on, and the values the live engine remembers as sent stay remembered.
TEST_F(ChangedOnlyTest, OpeningWireLoadWhileAKeyPlaysLeavesItPlaying) {
    Trigger(kInItem);
    Trigger(kOutItem);
    Trigger(kSendChangedOnlyCommand);
    const EngineNames live = Live();
    {
        // Held so that the timer does not meet a half-changed key; the inner block ends the hold
        // before the waiting below, which needs the timer's passes.
        const EngineHeld held(Engine());
        for (int s = 0; s < kStepCount; ++s) {
            live.keySettings[1].steps[ParamIndex(StepParam::StepOn)][s] = 1;
        }
        live.keySettings[1].msPerStep = 10;
    }
    ASSERT_TRUE(backend->Feed(kInDevice, midi::MakeMessage(0x90, 1, 100)));
    // 50 + 2 * 8 = 66 messages: the first full step and two lean ones, so the memory is in use
    // before the window opens.
    ASSERT_TRUE(WaitFor([&] {
        return backend->WrittenCount(kOutDevice) >= kFullDefaultStep + 2 * kLeanDefaultStep;
    }));

    Trigger(kWireLoadCommand);
    ASSERT_NE(frame->WireLoadWindow(), nullptr);
    EXPECT_TRUE(frame->WireLoadWindow()->isVisible());
    EXPECT_EQ(frame->WireLoadWindow()->Figures().everyValue.keys[1].msPerStep, 10)
        << "the figures are of the live model";
    EXPECT_EQ(live.engineActive, 1);
    const std::size_t written = backend->WrittenCount(kOutDevice);
    EXPECT_TRUE(WaitFor(
        [&] { return backend->WrittenCount(kOutDevice) >= written + 2 * kLeanDefaultStep; }));

    const EngineHeld held(Engine());
    EXPECT_EQ(live.keySettings[1].active, 1);
    // After the first step, which sent every value, only the unchanging steps' lean form.
    const int note = kDefaultTriggerNotes[1];
    const MidiList leanStep = Preamble() + NoteOn(note) + NoteOff(note);
    // Skips the 50 messages of the first step. Had opening the window cleared the memory, a full
    // step would turn up in the rest.
    const MidiList sent = MessagesOf(backend->Written(kOutDevice, kFullDefaultStep));
    MidiList expected;
    // Repeats the lean step up to the length of what was sent, 24 messages giving three repeats; a
    // step cut short would leave `expected` longer and fail the comparison.
    while (expected.size() < sent.size()) {
        expected = expected + leanStep;
    }
    EXPECT_EQ(sent, expected) << "the values sent are still remembered";
}

}  // namespace

}  // namespace keytrig::test
