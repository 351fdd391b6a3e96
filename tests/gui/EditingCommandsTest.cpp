/*
 * Runs the Key Settings, Set All and Random Generator commands against an engine that is really
 * playing, to check what an open dialog does to the sound. Tests open the virtual input and
 * output, prepare a key's pattern, feed a note-on to hold that key, and wait for the first write
 * before opening a dialog. The work inside WhileOpen happens in the dialog's modal loop, and the
 * output's write count tells writes made before an edit from those made after it. The timer plays
 * in real time, so results are awaited with WaitFor unless they must hold at once.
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
#include "MidiBytes.h"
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

// The parameter is the command id, so one test body serves the three dialogs.
class EditingCommandsTest : public DialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(EditingCommandsTest, TheEnginePlaysOnWhileOpenAndRunsOnlyWithBothStreams) {
    const int command = GetParam();
    // With the output alone the engine must stay inactive, and opening or closing a dialog must
    // not start it. The input is added afterwards to complete the pair.
    Select(kOut);
    ASSERT_EQ(engineActive, 0);
    WhileOpen(command, [&] { EXPECT_EQ(engineActive, 0); });
    EXPECT_EQ(engineActive, 0);

    Select(kIn);
    ASSERT_EQ(engineActive, 1);
    // With all steps on at 2 ms each, the key writes almost continuously, so a short wait is
    // enough to see whether it is still playing.
    std::fill(std::begin(keySettings[1].steps[ParamIndex(StepParam::StepOn)]),
              std::end(keySettings[1].steps[ParamIndex(StepParam::StepOn)]), 1);
    keySettings[1].msPerStep = 2;
    // The note number selects the key: note 1 plays keySettings[1]. No note-off follows, so the
    // key counts as held for the rest of the test.
    ASSERT_TRUE(backend->Feed(kIn, midi::MakeMessage(0x90, 1, 100)));
    ASSERT_TRUE(WaitFor([&] { return backend->WrittenCount(1) > 0; }));
    WhileOpen(command, [&] {
        EXPECT_EQ(engineActive, 1);
        // Counted inside the modal loop, so that any growth comes from playing while the dialog is
        // open and not from before.
        const std::size_t written = backend->WrittenCount(1);
        EXPECT_TRUE(WaitFor([&] { return backend->WrittenCount(1) > written; }))
            << "a held key steps on while the dialog is open";
        ASSERT_TRUE(backend->Feed(kIn, midi::MakeMessage(0x90, 2, 100)));
        EXPECT_TRUE(WaitFor([&] { return keySettings[2].active == 1; }))
            << "a key pressed meanwhile starts";
    });
    EXPECT_EQ(engineActive, 1);
}

INSTANTIATE_TEST_SUITE_P(Commands, EditingCommandsTest,
                         ::testing::Values(kKeySettingsCommand, kSetAllCommand,
                                           kRandomGeneratorCommand));

// Key 0 loops Part 1, 5 ms a step, every step on, Pitch 64.
class LiveEditTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        Select(kIn);
        Select(kOut);
        // The pattern is in place before the note-on below, so the first writes already come from
        // Part 1 with these settings.
        KeySetting& key = keySettings[0];
        key.part = 1;
        std::fill(std::begin(key.steps[ParamIndex(StepParam::StepOn)]),
                  std::end(key.steps[ParamIndex(StepParam::StepOn)]), 1);
        key.msPerStep = 5;
        ASSERT_TRUE(backend->Feed(kIn, midi::MakeMessage(0x90, 0, 100)));
        ASSERT_TRUE(WaitFor([&] { return backend->WrittenCount(1) > 0; }));
    }
    // Whether the output carries Part 1's pitch at `value` after the first `from` writes.
    bool PitchSentSince(std::size_t from, int value) const {
        const MidiList sent = MessagesOf(backend->Written(1, from));
        // The parameter change is a sequence of several messages. std::search wants them complete,
        // in order and next to each other, so a lone matching value elsewhere does not count.
        const MidiList pitch = Nrpn(0, value);
        return std::search(sent.begin(), sent.end(), pitch.begin(), pitch.end()) != sent.end();
    }
};

TEST_F(LiveEditTest, AKeySettingsChangeIsPlayedWhileTheDialogIsStillOpen) {
    WhileOpen(kKeySettingsCommand, [&] {
        // Taken before the first choice, so that a pitch sent earlier cannot satisfy the wait.
        const std::size_t before = backend->WrittenCount(1);
        // Sets Pitch in every column of the page on display. The key loops, so it comes round to
        // those steps again and sends 99 instead of 64.
        for (int c = 0; c < kPageColumns; ++c) {
            Choose(
                dialogs->KeySettingsDlg().List(StepControlId(c, 1 + ParamIndex(StepParam::Pitch))),
                99);
        }
        EXPECT_TRUE(WaitFor([&] { return PitchSentSince(before, 99); }));
        EXPECT_EQ(keySettings[0].active, 1);
    });
}

TEST_F(LiveEditTest, SetAllsOkLandsAtOnceAndTheKeysPlayOn) {
    WhileOpen(kSetAllCommand, [&] {
        CSetAllDlg& dialog = dialogs->SetAllDlg();
        // A row's check box and list share the same offset from their first ids, so one row number
        // addresses both.
        const int row = kSetAllFirstStepParamRow + ParamIndex(StepParam::Pitch);
        Click(dialog.Button(kSetAllFirstCheckId + row));
        Choose(dialog.List(kSetAllFirstListId + row), 33);
        // Counted after the choice and just before OK, which ties the new pitch to the click.
        const std::size_t before = backend->WrittenCount(1);
        dialog.Button(kOkId)->click();
        EXPECT_TRUE(WaitFor([&] { return PitchSentSince(before, 33); }));
    });
    EXPECT_EQ(keySettings[0].active, 1);
    // Looks at the last step of the last key, which is not playing, to show that the value reached
    // more than the sounding key.
    EXPECT_EQ(keySettings[127].steps[ParamIndex(StepParam::Pitch)][63], 33);
}

TEST_F(LiveEditTest, TheRandomGeneratorsOkStillStopsEveryKey) {
    WhileOpen(kRandomGeneratorCommand, [&] {
        EXPECT_EQ(keySettings[0].active, 1);
        dialogs->RandomGeneratorDlg().Button(kOkId)->click();
        // No wait here: the keys must already be stopped when click() returns. The engine itself
        // remains active, as checked after the dialog has closed.
        for (const KeySetting& key : keySettings) {
            ASSERT_EQ(key.active, 0);
        }
    });
    EXPECT_EQ(engineActive, 1);
}

// Key 0 plays 400 ms steps; the dialog sets it to 300 BPM (50 ms) 100 ms into step 2.
struct TempoDialogCase {
    const char* name;
    int command;
    // Makes the tempo change with the dialog's own controls; called inside the modal loop while
    // the key plays.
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
    ASSERT_TRUE(LetTicksPass(100));
    // Confirms that the key is in the middle of a step when the tempo changes; 100 ms is already
    // longer than a whole step at the new tempo.
    ASSERT_EQ(key.currentStep, 1);
    WhileOpen(GetParam().command, [&] { GetParam().raise(*dialogs); });
    // At four steps a beat, 300 BPM gives 60000 / 300 / 4 = 50 ms.
    ASSERT_EQ(key.msPerStep, 50);
    // Counted once the dialog has closed, so the next write must come from the key playing on.
    const std::size_t written = backend->WrittenCount(1);
    // Its tickCount had passed the new step boundary: without the rescale it stays silent.
    EXPECT_TRUE(
        WaitFor([&] { return backend->WrittenCount(1) > written; }, std::chrono::seconds(2)));
    EXPECT_EQ(key.active, 1);
}

// Item 0 is the lowest tempo, so the index is the distance from it: 300 - 20 = 280, the last of
// 281 items.
constexpr int k300BpmItem = 300 - kMinBpm;

INSTANTIATE_TEST_SUITE_P(
    Dialogs, TempoInDialogTest,
    ::testing::Values(
        TempoDialogCase{"KeySettings", kKeySettingsCommand,
                        [](CEditingDialogs& d) {
                            // Choosing is enough in this dialog, with no OK. It also relies on the
                            // dialog showing key 0, the playing one, when it opens.
                            Choose(static_cast<QComboBox*>(d.KeySettingsDlg().Control(kBpmListId)),
                                   k300BpmItem);
                        }},
        TempoDialogCase{"SetAll", kSetAllCommand,
                        [](CEditingDialogs& d) {
                            // Set All needs three actions: tick the row's check box, choose the
                            // value, then press OK to apply it.
                            CSetAllDlg& dialog = d.SetAllDlg();
                            Click(static_cast<QAbstractButton*>(
                                dialog.Control(kSetAllFirstCheckId + kSetAllBpmRow)));
                            Choose(static_cast<QComboBox*>(
                                       dialog.Control(kSetAllFirstListId + kSetAllBpmRow)),
                                   k300BpmItem);
                            static_cast<QAbstractButton*>(dialog.Control(kOkId))->click();
                        }}),
    [](const ::testing::TestParamInfo<TempoDialogCase>& info) {
        // GoogleTest appends this to the test's name, so the names must be unique and free of
        // spaces.
        return std::string(info.param.name);
    });

TEST_F(DialogTest, OtherCommandIdsAreNotTheDialogs) {
    EXPECT_FALSE(dialogs->OnCommand(34550, nullptr));
}

}  // namespace

}  // namespace keytrig::test
