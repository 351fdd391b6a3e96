/*
 * Drives the Set All dialog through its own buttons and lists and compares the model before and
 * after. The fixture fills the model with varied settings first, so that a field changed by
 * mistake shows up as a difference between snapshots. Each test hands its clicks over as a
 * function that runs while the dialog is open. OK writes the ticked rows to every key, Cancel
 * writes nothing, and the next opening starts from the last OK.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <algorithm>
#include <functional>
#include <ostream>

#include "DialogTestSupport.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/resources/CommandIds.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;

namespace {

class SetAllDlgTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        FillVaried(engine->model);
    }
    CSetAllDlg& Dlg() { return dialogs->SetAllDlg(); }
    void Open(const std::function<void()>& whileOpen) { WhileOpen(kSetAllCommand, whileOpen); }
    // A row's check box and list share one index from 0, each added to the first id of its own
    // range.
    QAbstractButton* RowBox(int row) { return Dlg().Button(kSetAllFirstCheckId + row); }
    QComboBox* RowList(int row) { return Dlg().List(kSetAllFirstListId + row); }
};

// One row's choice and its expected effect: item is the text picked in the row's list, and apply
// makes the same change to one key of the expected snapshot.
struct SetAllCase {
    const char* name;
    int row;
    const char* item;
    std::function<void(PresetKey&)> apply;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const SetAllCase& c, std::ostream* out) { *out << c.name; }
};

// The steps are indexed by parameter first, so one inner array holds that parameter for the whole
// pattern.
void SetEveryStep(PresetKey& key, StepParam param, int32_t value) {
    std::fill(std::begin(key.steps[ParamIndex(param)]), std::end(key.steps[ParamIndex(param)]),
              value);
}

class SetAllRowTest : public SetAllDlgTest, public ::testing::WithParamInterface<SetAllCase> {};

TEST_P(SetAllRowTest, OkWritesTheTickedRowsValueToEveryKeyAndNothingElse) {
    const SetAllCase& c = GetParam();
    ModelSnapshot expected = Snapshot();
    for (PresetKey& key : expected.stored->keys) {
        c.apply(key);
    }
    Open([&] {
        Click(RowBox(c.row));
        ChooseText(RowList(c.row), c.item);
        // Row 3 stands in when the case itself uses row 2, so this choice never lands in the
        // ticked row.
        Choose(RowList(c.row == 2 ? 3 : 2), 5);  // a row left unticked
        Click(Dlg().Button(kOkId));
    });
    EXPECT_EQ(FirstDifference(Snapshot(), expected), "");
}

// The list text and the stored number can differ: "Part 6a" is stored as 6, "Trig. Hold" as 2 and
// "Wah" as 10.
INSTANTIATE_TEST_SUITE_P(
    Rows, SetAllRowTest,
    ::testing::Values(SetAllCase{"Bpm20", 0, "20",
                                 [](PresetKey& k) {
                                     k.bpm = 20;
                                     // The step time changes with the tempo as 15,000 / bpm: 20
                                     // gives 750 and 300 gives 50.
                                     k.msPerStep = 750;
                                 }},
                      SetAllCase{"Bpm300", 0, "300",
                                 [](PresetKey& k) {
                                     k.bpm = 300;
                                     k.msPerStep = 50;
                                 }},
                      SetAllCase{"Part6a", 1, "Part 6a", [](PresetKey& k) { k.part = 6; }},
                      SetAllCase{"PitchLastValue", 2, "127",
                                 [](PresetKey& k) { SetEveryStep(k, StepParam::Pitch, 127); }},
                      SetAllCase{
                          "TrigHold", 9, "Trig. Hold",
                          [](PresetKey& k) { SetEveryStep(k, StepParam::MotionSeqType, 2); }},
                      SetAllCase{"Wah", 12, "Wah",
                                 [](PresetKey& k) { SetEveryStep(k, StepParam::EffectType, 10); }},
                      SetAllCase{"AccentLevel", 18, "0",
                                 [](PresetKey& k) { SetEveryStep(k, StepParam::AccentLevel, 0); }}),
    [](const ::testing::TestParamInfo<SetAllCase>& info) { return info.param.name; });

TEST_F(SetAllDlgTest, FirstOpeningShowsEveryRowUntickedOnItsFirstItem) {
    Open([&] {
        const char* firstItems[kSetAllRowCount] = {
            "20", "Audio In", "0",      "0", "0", "0",   "Off", "Off", "Off", "Off",
            "0",  "0",        "Reverb", "0", "0", "Off", "Off", "Off", "0"};
        for (int r = 0; r < kSetAllRowCount; ++r) {
            EXPECT_FALSE(RowBox(r)->isChecked()) << "row " << r;
            EXPECT_EQ(RowList(r)->currentText(), firstItems[r]) << "row " << r;
        }
    });
}

TEST_F(SetAllDlgTest, OkWithNoRowTickedChangesNothing) {
    const ModelSnapshot before = Snapshot();
    Open([&] {
        for (int r = 0; r < kSetAllRowCount; ++r) {
            Choose(RowList(r), 1);
        }
        Click(Dlg().Button(kOkId));
    });
    EXPECT_EQ(FirstDifference(Snapshot(), before), "");
    // The dialog still remembers the unticked choices: each rowValues entry holds index 1 while
    // its flag stays 0.
    for (int r = 0; r < kSetAllRowCount; ++r) {
        EXPECT_EQ(Dlg().enableFlags[r], 0);
        EXPECT_EQ(Dlg().rowValues[r], 1);
    }
}

TEST_F(SetAllDlgTest, CancelChangesNothingAndTheNextOpeningShowsTheLastOk) {
    Open([&] {
        Click(RowBox(kSetAllPartRow));
        ChooseText(RowList(kSetAllPartRow), "Slice");
        Click(Dlg().Button(kOkId));
    });
    const ModelSnapshot afterOk = Snapshot();
    EXPECT_EQ(afterOk.stored->keys[0].part, 10);
    Open([&] {
        // The first OK left this row ticked, so this click unticks it, and Cancel must forget that
        // too.
        Click(RowBox(kSetAllPartRow));
        Click(RowBox(kSetAllBpmRow));
        ChooseText(RowList(kSetAllBpmRow), "250");
        Click(Dlg().Button(kCancelId));
    });
    EXPECT_EQ(FirstDifference(Snapshot(), afterOk), "");
    // The tempo list is back at "20", not at the 250 picked before Cancel.
    Open([&] {
        EXPECT_TRUE(RowBox(kSetAllPartRow)->isChecked());
        EXPECT_EQ(RowList(kSetAllPartRow)->currentText(), "Slice");
        EXPECT_FALSE(RowBox(kSetAllBpmRow)->isChecked());
        EXPECT_EQ(RowList(kSetAllBpmRow)->currentText(), "20");
    });
}

}  // namespace

}  // namespace keytrig::test
