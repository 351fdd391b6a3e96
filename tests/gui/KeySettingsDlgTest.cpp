/*
 * Drives the Key Settings dialog as a user would and compares the stored keys with what the dialog
 * shows. Each test opens the dialog through Open and does its work in a callback while the dialog
 * is up. The dialog shows one key and a page of eight steps; column c on page p stands for step 8
 * * p + c, counted from 0. A completed choice writes tempo, part and the whole shown page back, so
 * several tests change the model directly and look at which values survive.
 */
#include <gtest/gtest.h>

#include <limits>

#include <QAbstractButton>
#include <QComboBox>
#include <QTextEdit>
#include <QtTest/QTest>
#include <functional>
#include <string>

#include "DialogTestSupport.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/Model.h"
#include "keytrig/resources/CommandIds.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;

namespace {

class KeySettingsDlgTest : public DialogTest {
  protected:
    CKeySettingsDlg& Dlg() { return dialogs->KeySettingsDlg(); }
    void Open(const std::function<void()>& whileOpen) { WhileOpen(kKeySettingsCommand, whileOpen); }
    QComboBox* List(int id) { return Dlg().List(id); }
    // Row 0 of a column is its Step On box, so the list of parameter p sits in row p + 1.
    QComboBox* Grid(int column, int param) { return Dlg().List(StepControlId(column, param + 1)); }
    QAbstractButton* StepOnBox(int column) { return Dlg().Button(StepControlId(column, 0)); }
    QAbstractButton* PageButton(int page) { return Dlg().Button(kFirstPageButtonId + page); }
    std::string ShownCaption() {
        // The plain text of a QTextEdit separates lines with \n alone, while the expected captions
        // use \r\n.
        return Dlg().TextBox(kCaptionBoxId)->toPlainText().replace("\n", "\r\n").toStdString();
    }
};

TEST_F(KeySettingsDlgTest, OpeningShowsKey0Steps1To8WhateverWasShownLast) {
    Open([&] {
        // Page 5 starts at step 40. Had this page and key 61 survived the reopening, the 99 chosen
        // below would land in key 61 at step 40, which is why the last check looks there.
        Click(PageButton(5));
        Choose(List(kKeyListId), 61);
    });
    Open([&] {
        EXPECT_EQ(Dlg().keyIndex, 0);
        EXPECT_EQ(pageFirstStep, 0);
        EXPECT_EQ(List(kKeyListId)->currentText(), "0");
        // The caption is expected with "Key" right after opening, but with "KEY" once a page is
        // clicked or a key chosen.
        EXPECT_EQ(ShownCaption(), "Key 0\r\n(Note  C0)\r\nSteps 1 - 8");
        Choose(Grid(0, ParamIndex(StepParam::Pitch)), 99);
    });
    EXPECT_EQ(keySettings[0].steps[ParamIndex(StepParam::Pitch)][0], 99);
    EXPECT_EQ(keySettings[61].steps[ParamIndex(StepParam::Pitch)][40], 64);
}

TEST_F(KeySettingsDlgTest, ChoosingAKeyKeepsThePageAndWritesNothing) {
    // Each pitch equals its step index, so page 2 must show 16 to 23 across its columns and a
    // shifted page would be noticed.
    for (int s = 0; s < kStepCount; ++s) {
        keySettings[61].steps[ParamIndex(StepParam::Pitch)][s] = s;
    }
    keySettings[61].bpm = 123;
    keySettings[61].part = 4;
    const ModelSnapshot before = Snapshot();
    Open([&] {
        Click(PageButton(2));
        Choose(List(kKeyListId), 61);
        EXPECT_EQ(pageFirstStep, 16);
        EXPECT_EQ(ShownCaption(), "KEY 61\r\n(Note C#5)\r\nSteps 17 - 24");
        for (int c = 0; c < kPageColumns; ++c) {
            EXPECT_EQ(Grid(c, ParamIndex(StepParam::Pitch))->currentIndex(), 16 + c)
                << "column " << c;
        }
        EXPECT_EQ(List(kBpmListId)->currentText(), "123");
        EXPECT_EQ(List(kPartListId)->currentText(), "Part 4");
    });
    EXPECT_EQ(FirstDifference(Snapshot(), before), "");
}

TEST_F(KeySettingsDlgTest, CaptionHasTheNoteOfTheKeyWithItsOctaveAndThePagesSteps) {
    // The octave is key / 12 and the remainder gives the note: 127 is 10 * 12 + 7, hence G10.
    // Naturals get a second space in front, which keeps the note names two characters wide.
    const struct {
        int key;
        int page;
        const char* caption;
    } cases[] = {
        {0, 0, "KEY 0\r\n(Note  C0)\r\nSteps 1 - 8"},
        {1, 0, "KEY 1\r\n(Note C#0)\r\nSteps 1 - 8"},
        {2, 0, "KEY 2\r\n(Note  D0)\r\nSteps 1 - 8"},
        {3, 0, "KEY 3\r\n(Note D#0)\r\nSteps 1 - 8"},
        {4, 0, "KEY 4\r\n(Note  E0)\r\nSteps 1 - 8"},
        {5, 0, "KEY 5\r\n(Note  F0)\r\nSteps 1 - 8"},
        {6, 0, "KEY 6\r\n(Note F#0)\r\nSteps 1 - 8"},
        {7, 0, "KEY 7\r\n(Note  G0)\r\nSteps 1 - 8"},
        {8, 0, "KEY 8\r\n(Note G#0)\r\nSteps 1 - 8"},
        {9, 0, "KEY 9\r\n(Note  A0)\r\nSteps 1 - 8"},
        {10, 0, "KEY 10\r\n(Note A#0)\r\nSteps 1 - 8"},
        {11, 0, "KEY 11\r\n(Note  B0)\r\nSteps 1 - 8"},
        {12, 0, "KEY 12\r\n(Note  C1)\r\nSteps 1 - 8"},
        {60, 3, "KEY 60\r\n(Note  C5)\r\nSteps 25 - 32"},
        {127, 7, "KEY 127\r\n(Note  G10)\r\nSteps 57 - 64"},
    };
    Open([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.key);
            Click(PageButton(c.page));
            Choose(List(kKeyListId), c.key);
            EXPECT_EQ(Dlg().captionText.toStdString(), c.caption);
            EXPECT_EQ(ShownCaption(), c.caption);
        }
    });
}

TEST_F(KeySettingsDlgTest, ClickingTheShownPagesButtonWritesItBackAndShowsItAgain) {
    Open([&] {
        Click(PageButton(1));
        // Column 3 of page 1 is step 11 and column 2 is step 10. Unlike a user's choice,
        // setCurrentIndex does not emit Qt's activated signal, so the 5 waits in its list until
        // the page click writes the page.
        Grid(3, ParamIndex(StepParam::Level))->setCurrentIndex(5);  // shown, not yet written
        keySettings[0].steps[ParamIndex(StepParam::Pan)][10] = 7;   // behind the dialog's back
        Click(PageButton(1));
        EXPECT_EQ(pageFirstStep, 8);
        EXPECT_EQ(ShownCaption(), "KEY 0\r\n(Note  C0)\r\nSteps 9 - 16");
        EXPECT_EQ(keySettings[0].steps[ParamIndex(StepParam::Level)][11], 5);
        // The list still showed 64 when the page was written, so the 7 put into the model is
        // overwritten.
        EXPECT_EQ(keySettings[0].steps[ParamIndex(StepParam::Pan)][10], 64);
        EXPECT_EQ(Grid(3, ParamIndex(StepParam::Level))->currentIndex(), 5);
        EXPECT_EQ(Grid(2, ParamIndex(StepParam::Pan))->currentIndex(), 64);
    });
}

TEST_F(KeySettingsDlgTest, OneChangeRewritesTempoPartAndAllEightShownSteps) {
    ModelSnapshot expected = Snapshot();
    Open([&] {
        Choose(List(kKeyListId), 3);
        KeySetting& key = keySettings[3];
        key.bpm = 250;
        key.part = 9;
        for (int p = 0; p < kStepParamCount; ++p) {
            // Nine steps are altered, one more than the page shows: steps 0 to 7 must return to
            // the values on screen, while step 8 must keep its 1.
            for (int s = 0; s < 9; ++s) {
                key.steps[p][s] = 1;
            }
        }
        Choose(Grid(5, ParamIndex(StepParam::Roll)), 1);
    });
    // Tempo 250 and part 9 are absent from the expected model because the shown values replace
    // them.
    expected.Key(3).steps[ParamIndex(StepParam::Roll)][5] = 1;
    for (int p = 0; p < kStepParamCount; ++p) {
        expected.Key(3).steps[p][8] = 1;  // not on the page
    }
    EXPECT_EQ(FirstDifference(Snapshot(), expected), "");
}

TEST_F(KeySettingsDlgTest, StepOnBoxesWriteTheirColumnsStep) {
    Open([&] {
        Click(PageButton(7));
        // Page 7 starts at step 56, so column 6 is step 62.
        Click(StepOnBox(6));
        EXPECT_EQ(keySettings[0].steps[ParamIndex(StepParam::StepOn)][62], 1);
        Click(StepOnBox(6));
        EXPECT_EQ(keySettings[0].steps[ParamIndex(StepParam::StepOn)][62], 0);
    });
}

TEST_F(KeySettingsDlgTest, ATempoBelowTheListShows20AndIsStoredAs20) {
    keySettings[5].bpm = 10;
    // A step lasts 15000 / bpm milliseconds, a quarter of a beat: 1500 at 10 BPM and 750 at 20.
    // The unrelated pitch change below stores the shown tempo and its step length along with the
    // page.
    keySettings[5].msPerStep = 1500;
    Open([&] {
        Choose(List(kKeyListId), 5);
        EXPECT_EQ(List(kBpmListId)->currentText(), "20");
        Choose(Grid(0, ParamIndex(StepParam::Pitch)), 3);
    });
    EXPECT_EQ(keySettings[5].bpm, 20);
    EXPECT_EQ(keySettings[5].msPerStep, 750);
}

// A foreign file can hold any 32-bit tempo; the lowest ones once wrapped to a huge index.
TEST_F(KeySettingsDlgTest, TheLowestStoredTempoShows20) {
    keySettings[5].bpm = std::numeric_limits<int32_t>::min();
    Open([&] {
        Choose(List(kKeyListId), 5);
        EXPECT_EQ(List(kBpmListId)->currentText(), "20");
    });
}

TEST_F(KeySettingsDlgTest, ANewTempoSetsTheStepLengthAtOnce) {
    const struct {
        const char* bpm;
        int32_t msPerStep;
    } cases[] = {{"100", 150}, {"300", 50}, {"20", 750}, {"128", 117}};
    // The case of 128 covers a quotient that is not whole: 15000 / 128 is about 117.19, stored as
    // 117.
    Open([&] {
        Choose(List(kKeyListId), 9);
        for (const auto& c : cases) {
            ChooseText(List(kBpmListId), c.bpm);
            EXPECT_EQ(keySettings[9].bpm, std::stoi(c.bpm));
            EXPECT_EQ(keySettings[9].msPerStep, c.msPerStep) << c.bpm;
        }
    });
}

TEST_F(KeySettingsDlgTest, OkEscAndTheCloseBoxLeaveTheModelAsTheLastChangeLeftIt) {
    const struct {
        const char* way;
        std::function<void(CKeySettingsDlg&)> close;
    } ways[] = {
        {"OK", [](CKeySettingsDlg& dlg) { Click(dlg.Button(kOkId)); }},
        {"Esc", [](CKeySettingsDlg& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); }},
        {"close box", [](CKeySettingsDlg& dlg) { dlg.close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        // Each way of closing starts from the defaults, and the snapshot follows the reset, so a
        // change left by one way cannot hide a failure of the next.
        SetDefaultSettings(engine->model);
        ModelSnapshot expected = Snapshot();
        Open([&] {
            Choose(Grid(1, ParamIndex(StepParam::Filter)), 9);
            Grid(2, ParamIndex(StepParam::Filter))
                ->setCurrentIndex(3);  // shown but never completed
            way.close(Dlg());
            EXPECT_FALSE(Dlg().isVisible());
        });
        // Just the completed choice is expected; closing must not write the 3 still pending in
        // column 2.
        expected.Key(0).steps[ParamIndex(StepParam::Filter)][1] = 9;
        EXPECT_EQ(FirstDifference(Snapshot(), expected), "");
    }
}

TEST_F(KeySettingsDlgTest, AValueItsListCannotShowStaysStoredUntilAnotherIsChosen) {
    KeySetting& key = keySettings[7];
    key.steps[ParamIndex(StepParam::Pitch)][0] = 200;
    key.steps[ParamIndex(StepParam::MotionSeqType)][1] = -3;
    key.part = 15;
    key.bpm = 400;
    Open([&] {
        Choose(List(kKeyListId), 7);
        // An index of -1 means that the list shows no entry. Such a list has to be passed over
        // when the page is written, or -1 would replace the stored value. A tempo above the list,
        // such as 400, stays blank, unlike one below it, which shows as 20.
        EXPECT_EQ(Grid(0, ParamIndex(StepParam::Pitch))->currentIndex(), -1);
        EXPECT_EQ(Grid(1, ParamIndex(StepParam::MotionSeqType))->currentIndex(), -1);
        EXPECT_EQ(List(kPartListId)->currentIndex(), -1);
        EXPECT_EQ(List(kBpmListId)->currentIndex(), -1);
        Choose(Grid(2, ParamIndex(StepParam::Pan)), 10);
        EXPECT_EQ(key.steps[ParamIndex(StepParam::Pan)][2], 10);
        EXPECT_EQ(key.steps[ParamIndex(StepParam::Pitch)][0], 200);
        EXPECT_EQ(key.steps[ParamIndex(StepParam::MotionSeqType)][1], -3);
        EXPECT_EQ(key.part, 15);
        EXPECT_EQ(key.bpm, 400);
        // The step length is expected to follow the stored 400 even though the tempo list is
        // blank.
        EXPECT_EQ(key.msPerStep, MsPerStepFromBpm(400));
        ChooseText(List(kPartListId), "Slice");
        EXPECT_EQ(key.part, 10);
    });
}

}  // namespace

}  // namespace keytrig::test
