/*
 * Checks what opening an editing dialog does to the running engine. Each test opens virtual
 * devices, starts a key with a note-on fed to the input, and watches the output's written messages
 * while WhileOpen holds a dialog open and after it closes. One suite runs over the three commands,
 * the other over the two dialogs that can change a playing key's tempo.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "DialogTestSupport.h"
#include "Wait.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/resources/CommandIds.h"
#include "keytrig/resources/DialogTemplates.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;

namespace {

class EditingCommandsTest : public DialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(EditingCommandsTest, EngineIsHeldWhileOpenAndRunsAfterwardsOnlyWithBothStreams) {
    const int command = GetParam();
    // With the output alone the engine is inactive, so closing the dialog must restore that state
    // and not simply switch the engine on.
    Select(kOut);
    ASSERT_EQ(engineActive, 0);
    WhileOpen(command, [&] { EXPECT_EQ(engineActive, 0); });
    EXPECT_EQ(engineActive, 0);

    Select(kIn);
    ASSERT_EQ(engineActive, 1);
    std::fill(std::begin(keySettings[1].steps[ParamIndex(StepParam::StepOn)]),
              std::end(keySettings[1].steps[ParamIndex(StepParam::StepOn)]), 1);
    // Steps this short make notes follow quickly, so a few ticks are enough to tell a held engine
    // from a running one.
    keySettings[1].msPerStep = 2;
    ASSERT_TRUE(backend->Feed(kIn, midi::MakeMessage(0x90, 1, 100)));
    ASSERT_TRUE(WaitFor([&] { return backend->WrittenCount(1) > 0; }));
    WhileOpen(command, [&] {
        EXPECT_EQ(engineActive, 0);
        // Counted once the dialog is open, so notes sent before the hold do not matter.
        const std::size_t written = backend->WrittenCount(1);
        ASSERT_TRUE(LetTicksPass(10));
        EXPECT_EQ(backend->WrittenCount(1), written);
    });
    EXPECT_EQ(engineActive, 1);
    // The key was never released, so new output after closing shows that its pattern goes on.
    const std::size_t written = backend->WrittenCount(1);
    EXPECT_TRUE(WaitFor([&] { return backend->WrittenCount(1) > written; }));
}

INSTANTIATE_TEST_SUITE_P(Commands, EditingCommandsTest,
                         ::testing::Values(kKeySettingsCommand, kSetAllCommand,
                                           kRandomGeneratorCommand));

// Key 0 plays 400 ms steps; the dialog sets it to 300 BPM (50 ms) 100 ms into step 2.
struct TempoDialogCase {
    const char* name;
    int command;
    // Called inside the dialog's modal loop; it must carry the change through by that dialog's own
    // way of applying it.
    std::function<void(CEditingDialogs&)> raise;
};

class TempoInDialogTest : public DialogTest,
                          public ::testing::WithParamInterface<TempoDialogCase> {};

TEST_P(TempoInDialogTest, APlayingKeyGoesOnFromItsCurrentStepAtTheNewTempo) {
    Select(kIn);
    Select(kOut);
    KeySetting& key = keySettings[0];
    std::fill(std::begin(key.steps[ParamIndex(StepParam::StepOn)]),
              std::end(key.steps[ParamIndex(StepParam::StepOn)]), 1);
    key.msPerStep = 400;
    ASSERT_TRUE(backend->Feed(kIn, midi::MakeMessage(0x90, 0, 100)));
    ASSERT_TRUE(WaitFor([&] { return backend->WrittenCount(1) > 0; }));
    // Well short of the 400 ms step, so the key is still waiting for its next boundary, yet
    // already beyond the 50 ms of the new tempo.
    ASSERT_TRUE(LetTicksPass(100));
    ASSERT_EQ(key.currentStep, 1);
    WhileOpen(GetParam().command, [&] { GetParam().raise(*dialogs); });
    // At 300 BPM a beat lasts 60000 / 300 = 200 ms, and a step is a quarter of that.
    ASSERT_EQ(key.msPerStep, 50);
    const std::size_t written = backend->WrittenCount(1);
    // Its tickCount had passed the new step boundary: without the rescale it stays silent.
    EXPECT_TRUE(
        WaitFor([&] { return backend->WrittenCount(1) > written; }, std::chrono::seconds(2)));
    EXPECT_EQ(key.active, 1);
}

// The list begins at the lowest tempo, so a tempo's index is its distance from it: 300 - 20 = 280,
// the last item.
constexpr int k300BpmItem = 300 - kMinBpm;

INSTANTIATE_TEST_SUITE_P(
    Dialogs, TempoInDialogTest,
    ::testing::Values(
        TempoDialogCase{"KeySettings", kKeySettingsCommand,
                        [](CEditingDialogs& d) {
                            // No button follows: the choice alone must change the key, and
                            // WhileOpen then closes the dialog.
                            Choose(static_cast<QComboBox*>(d.KeySettingsDlg().Control(kBpmListId)),
                                   k300BpmItem);
                        }},
        TempoDialogCase{"SetAll", kSetAllCommand,
                        [](CEditingDialogs& d) {
                            CSetAllDlg& dialog = d.SetAllDlg();
                            // Here the row's check box is ticked, the value chosen and OK pressed;
                            // the new tempo is looked at only after the dialog has gone.
                            Click(static_cast<QAbstractButton*>(
                                dialog.Control(kSetAllFirstCheckId + kSetAllBpmRow)));
                            Choose(static_cast<QComboBox*>(
                                       dialog.Control(kSetAllFirstListId + kSetAllBpmRow)),
                                   k300BpmItem);
                            static_cast<QAbstractButton*>(dialog.Control(kOkId))->click();
                        }}),
    [](const ::testing::TestParamInfo<TempoDialogCase>& info) {
        // Names the cases in the test output; GoogleTest accepts only letters, digits and
        // underscores here, and each name once.
        return std::string(info.param.name);
    });

TEST_F(DialogTest, OtherCommandIdsAreNotTheDialogs) {
    // No callback is queued to close a dialog, so the command must be declined without opening
    // one.
    EXPECT_FALSE(dialogs->OnCommand(34550, nullptr));
}

}  // namespace

}  // namespace keytrig::test
