/*
 * Drives the Pattern Editor window with synthetic mouse and key events, menu commands and
 * clipboard data, and checks the model, the undo history and the painted pixels. The common
 * fixture opens the editor on key 5 and turns a grid row, a step and a height into a pixel
 * position. Two parameterized tests run tables of cases over it: single edits, and many kinds of
 * change undone and redone. Others let the engine run against the virtual devices and wait for it
 * with time limits. Grid rows and steps count from 0, while undo names and tooltips show steps
 * from 1.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "MidiBytes.h"
#include "ModalWatcher.h"
#include "TempFolder.h"
#include "keytrig/app/KeytrigDoc.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/app/StatusBarPanes.h"
#include "keytrig/engine/edit/EditHistory.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/PresetImage.h"
#include "keytrig/resources/DialogTemplates.h"
#include "keytrig/ui/dialogs/EditingDialogs.h"
#include "keytrig/ui/dialogs/TemplateDialog.h"
#include "keytrig/ui/editor/PatternEditor.h"
#include "keytrig/ui/editor/PatternGrid.h"
#include "keytrig/ui/editor/PatternGridView.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;
using namespace app;

namespace {

// Two numberings are in use: the grid's row is one more than the parameter's index, while the
// model's steps array takes the index itself. The Row constants go to the grid and the others to
// the model.
constexpr int kFilterRow = 1 + ParamIndex(StepParam::Filter);
constexpr int kPanRow = 1 + ParamIndex(StepParam::Pan);
constexpr int kRollRow = 1 + ParamIndex(StepParam::Roll);
constexpr int kFilter = ParamIndex(StepParam::Filter);
constexpr int kStepOn = ParamIndex(StepParam::StepOn);

// Captures the model as a preset, so that two moments can be compared as a whole with ==.
std::unique_ptr<PresetImage> Stored(const Model& model) {
    auto image = std::make_unique<PresetImage>();
    CapturePreset(model, *image);
    return image;
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Qt tells the button that caused an event from the buttons held during it: a move has no
    // causing button, while a release names the left button with none held any more.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// The program with its Pattern Editor open on key 5. The helpers are public: the tables'
// actions call them.
class PatternEditorTest : public AppFixture {
  public:
    void Do(int command) { Trigger(command); }
    CKeytrigApp& App() { return *app; }
    PatternGrid* Grid() const { return grid; }
    // The point at `fraction` of the lane's height from its bottom, in the cell.
    QPoint At(int row, int step, double fraction = 0.5) const {
        // Fraction 0 is one pixel above the cell's bottom line and 1 is one below its top line. In
        // a cell from y = 100 to 122, 23 high, 0 gives 121, 0.5 gives 122 - 1 - 10 = 111, and 1
        // gives 101.
        const QRect cell = grid->CellRect(row, step);
        return {cell.center().x(),
                cell.bottom() - 1 - static_cast<int>(fraction * (cell.height() - 3))};
    }
    void Press(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        SendMouse(grid, QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
    }
    void Move(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        SendMouse(grid, QEvent::MouseMove, at, Qt::LeftButton, modifiers);
    }
    void Release(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        SendMouse(grid, QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
    }
    void Keys(const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>& keys) {
        for (const auto& [key, modifiers] : keys) {
            QTest::keyClick(grid, key, modifiers);
        }
    }

  protected:
    // The command has to run first, as it brings up the window that the editor and grid pointers
    // are taken from. The tests read key 5, so it is selected once the editor is there.
    void SetUp() override {
        AppFixture::SetUp();
        Trigger(kPatternEditorCommand);
        editor = app->PatternEditor();
        ASSERT_NE(editor, nullptr);
        grid = editor->Grid();
        editor->SelectKey(5);
    }
    // Points into the live model, so a pointer kept in a test shows later edits as well.
    const int32_t* Row(int key, int param) const { return Live().keySettings[key].steps[param]; }
    void PlayBothDevices() {
        Trigger(kInItem);
        Trigger(kOutItem);
        ASSERT_EQ(Live().engineActive, 1);
    }

    CPatternEditor* editor = nullptr;
    PatternGrid* grid = nullptr;
};

TEST_F(PatternEditorTest, TheCommandsFollowTheirNeighboursAndOpeningAgainRaisesTheOneWindow) {
    QStringList bar;
    for (const QAction* action : frame->menuBar()->actions()) {
        bar << action->text();
    }
    EXPECT_EQ(bar.mid(0, 3), QStringList({"&File", "&Edit", "Midi In"}));
    EXPECT_EQ(bar.indexOf("Pattern Editor"), bar.indexOf("Key Settings") + 1);
    QAction* item = frame->menuBar()->actions()[bar.indexOf("Pattern Editor")];
    const QString idle = frame->StatusPanes()->Message();
    // The signal is emitted by hand, since no pointer moves here; the Leave event below stands for
    // the pointer going away and brings the idle message back.
    emit frame->menuBar()->hovered(item);
    EXPECT_EQ(frame->StatusPanes()->Message(),
              "Show all 64 steps of a key and edit them while it plays");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(frame->menuBar(), &leave);
    EXPECT_EQ(frame->StatusPanes()->Message(), idle);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->isModal());
    EXPECT_FALSE(editor->testAttribute(Qt::WA_QuitOnClose)) << "the main window ends the program";
    // Closing does not end the window's life: after Ctrl+E the same object is back and visible.
    editor->close();
    PressCtrl(Qt::Key_E);
    EXPECT_EQ(app->PatternEditor(), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), "Pattern Editor");
    EXPECT_EQ(editor->KeyChooser()->count(), kKeyCount);
    // The editor counts octaves from 0, so key 60 is 60 / 12 = octave 5. The Note Number menu
    // starts at -1 and calls the same number C4.
    EXPECT_EQ(editor->KeyChooser()->itemText(60), "60 (Note C5)");
    EXPECT_EQ(editor->PartChooser()->count(), kPartCount);
    EXPECT_EQ(editor->TempoBox()->minimum(), 20);
    EXPECT_EQ(editor->TempoBox()->maximum(), 300);
}

// One mouse or keyboard action on key 5, whose Filter row starts at 100 everywhere, and
// the cells it leaves.
struct ActionCase {
    const char* name;
    std::function<void(PatternEditorTest&)> act;
    // Index of the parameter whose values on key 5 are compared, which need not be the row acted
    // on.
    int param;
    std::vector<std::pair<int, int32_t>> expected;  // step, value
};

class EditorActionTest : public PatternEditorTest,
                         public ::testing::WithParamInterface<ActionCase> {};

TEST_P(EditorActionTest, LeavesTheKeysValues) {
    const ActionCase& c = GetParam();
    // A known starting value for the whole row; index 20 is then given another one, which the
    // clamping case needs.
    std::fill(std::begin(Live().keySettings[5].steps[kFilter]),
              std::end(Live().keySettings[5].steps[kFilter]), 100);
    Live().keySettings[5].steps[kFilter][20] = 500;  // stored out of range
    // Without the focus the first click would only focus the grid and write nothing.
    grid->setFocus();
    c.act(*this);
    for (const auto& [step, value] : c.expected) {
        EXPECT_EQ(Row(5, c.param)[step], value) << "step " << step + 1;
    }
    // An edit written to the wrong key would show here, where the default is 127.
    for (int key : {4, 6}) {
        EXPECT_EQ(Row(key, kFilter)[0], 127) << "other keys stay";
    }
}

using T = PatternEditorTest;
constexpr auto kNone = Qt::NoModifier;
constexpr auto kShift = Qt::ShiftModifier;

INSTANTIATE_TEST_SUITE_P(
    Actions, EditorActionTest,
    ::testing::Values(
        ActionCase{"ClickAtTheTopOfALane",
                   [](T& t) {
                       t.Press(t.At(kFilterRow, 3, 1.0));
                       t.Release(t.At(kFilterRow, 3, 1.0));
                   },
                   kFilter,
                   {{3, 127}, {2, 100}, {4, 100}}},
        ActionCase{"ClickAtTheBottomOfALane",
                   [](T& t) {
                       t.Press(t.At(kFilterRow, 3, 0.0));
                       t.Release(t.At(kFilterRow, 3, 0.0));
                   },
                   kFilter,
                   {{3, 0}}},
        ActionCase{"ClickOnStepOnTogglesIt",
                   [](T& t) {
                       // Each click turns over what is stored: step 1 is on at first and goes off,
                       // step 2 is off and goes on.
                       t.Press(t.At(kStepOnRow, 0));
                       t.Release(t.At(kStepOnRow, 0));
                       t.Press(t.At(kStepOnRow, 1));
                       t.Release(t.At(kStepOnRow, 1));
                   },
                   kStepOn,
                   {{0, 0}, {1, 1}, {2, 0}}},
        ActionCase{"DragOnStepOnSetsThePassedStepsAsTheFirstClickDid",
                   [](T& t) {
                       t.Press(t.At(kStepOnRow, 1));  // step 2 is off: on
                       // The first click settles the value for the whole drag, so passed steps are
                       // set and not toggled. Index 3 gets no event and is filled in between 2 and
                       // 4.
                       t.Move(t.At(kStepOnRow, 2));
                       t.Move(t.At(kStepOnRow, 4));
                       t.Release(t.At(kStepOnRow, 4));
                   },
                   kStepOn,
                   {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 0}}},
        ActionCase{"ArrowsAndPageUp",
                   [](T& t) {
                       t.Grid()->SetCursor(kFilterRow, 10);
                       // Page Up adds 1 at index 11: 101. Shift makes Page Down take 10 at index
                       // 10, Down and Up cancel out, and Minus takes 1 more: 100 - 10 - 1 = 89.
                       t.Keys({{Qt::Key_Right, kNone},
                               {Qt::Key_PageUp, kNone},
                               {Qt::Key_Left, kNone},
                               {Qt::Key_PageDown, kShift},
                               {Qt::Key_Down, kNone},
                               {Qt::Key_Up, kNone},
                               {Qt::Key_Minus, kNone}});
                   },
                   kFilter,
                   {{11, 101}, {10, 89}}},
        ActionCase{
            "PlusWithShiftKeepsTheRange",
            [](T& t) {
                t.Grid()->SetCursor(kFilterRow, 10);
                // Shift makes each press count 10: 110, 120, then 130 held at 127.
                t.Keys({{Qt::Key_Plus, kShift}, {Qt::Key_Plus, kShift}, {Qt::Key_Plus, kShift}});
            },
            kFilter,
            {{10, 127}}},
        ActionCase{"DigitsTypeAValue",
                   [](T& t) {
                       t.Grid()->SetCursor(kFilterRow, 2);
                       // Digits build one number until the cursor moves: 4 and 5 give 45, and
                       // Right starts a new one, where 999 ends at 127. Typing does not move the
                       // cursor on, so index 4 keeps 100.
                       t.Keys({{Qt::Key_4, kNone},
                               {Qt::Key_5, kNone},
                               {Qt::Key_Right, kNone},
                               {Qt::Key_9, kNone},
                               {Qt::Key_9, kNone},
                               {Qt::Key_9, kNone}});
                   },
                   kFilter,
                   {{2, 45}, {3, 127}, {4, 100}}},
        ActionCase{"ATypedValueIsClampedToTheRow",
                   [](T& t) {
                       t.Grid()->SetCursor(kFilterRow, 2);
                       t.Keys({{Qt::Key_2, kNone}, {Qt::Key_0, kNone}, {Qt::Key_0, kNone}});
                   },
                   kFilter,
                   {{2, 127}}},
        ActionCase{"AStoredValueOutOfRangeIsClampedWhenWritten",
                   [](T& t) {
                       t.Grid()->SetCursor(kFilterRow, 20);
                       // A change of one from 500 still lands outside the range, and what is
                       // written is the limit 127.
                       t.Keys({{Qt::Key_PageUp, kNone}});
                   },
                   kFilter,
                   {{20, 127}}},
        ActionCase{"SpaceTogglesTheCursorsStep",
                   [](T& t) {
                       // Space acts on Step On in the cursor's column even though the cursor
                       // stands in another row, here Pan.
                       t.Grid()->SetCursor(kPanRow, 7);
                       t.Keys({{Qt::Key_Space, kNone}});
                   },
                   kStepOn,
                   {{7, 1}}},
        ActionCase{"HomeEndAndDown",
                   [](T& t) {
                       // Starts one row above Filter, so that Down is what leads into it. End goes
                       // to index 63 and Home to 0, and the zeros typed there leave index 30
                       // alone.
                       t.Grid()->SetCursor(kFilterRow - 1, 30);
                       t.Keys({{Qt::Key_End, kNone},
                               {Qt::Key_Down, kNone},
                               {Qt::Key_0, kNone},
                               {Qt::Key_Home, kNone},
                               {Qt::Key_0, kNone}});
                   },
                   kFilter,
                   {{63, 0}, {0, 0}, {30, 100}}},
        ActionCase{"RollTakesOneDigit",
                   [](T& t) {
                       t.Grid()->SetCursor(kRollRow, 5);
                       // Roll holds 0 or 1, so a 7 is held at 1.
                       t.Keys({{Qt::Key_7, kNone}});
                   },
                   ParamIndex(StepParam::Roll),
                   {{5, 1}}}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

TEST_F(PatternEditorTest, AFastStrokeFillsTheSkippedStepsAlongALineAndIsOneUndoStep) {
    Press(At(kFilterRow, 2, 1.0));
    // The two events are 8 steps apart and the value falls by 127 / 8 = 15.875 a step: 111.125 is
    // written as 111, 47.625 as 48 and the halfway value 63.5 as 63.
    Move(At(kFilterRow, 10, 0.0));  // steps 4..10 skipped by the pointer
    Release(At(kFilterRow, 10, 0.0));
    const std::vector<int32_t> painted(Row(5, kFilter) + 2, Row(5, kFilter) + 11);
    EXPECT_EQ(painted, (std::vector<int32_t>{127, 111, 95, 79, 63, 48, 32, 16, 0}));
    EXPECT_EQ(app->History().UndoName(), "Paint Filter, Steps 3\u201311");
    EXPECT_EQ(Action(kEditUndoCommand)->text(), "&Undo Paint Filter, Steps 3\u201311\tCtrl+Z");
    EXPECT_EQ(editor->UndoAction()->text(), "&Undo Paint Filter, Steps 3\u201311");
    // One undo takes back the whole stroke, the filled steps included, and leaves nothing more to
    // undo.
    editor->UndoAction()->trigger();
    EXPECT_EQ(Row(5, kFilter)[6], 127);
    EXPECT_FALSE(Action(kEditUndoCommand)->isEnabled());
    EXPECT_EQ(Action(kEditRedoCommand)->text(),
              "&Redo Paint Filter, Steps 3\u201311\tCtrl+Shift+Z");
    Trigger(kEditRedoCommand);
    EXPECT_EQ(Row(5, kFilter)[6], 63);
}

TEST_F(PatternEditorTest, ARectangleCopiedFromOneKeyPastesIntoAnotherAsTextAndOwnCells) {
    for (int s = 0; s < 4; ++s) {
        Live().keySettings[5].steps[kFilter][s] = 10 + s;
        Live().keySettings[5].steps[ParamIndex(StepParam::Pan)][s] = 20 + s;
    }
    // With Shift the drag selects a rectangle and paints nothing; the copied text below still has
    // the values set above.
    Press(At(kFilterRow, 0), kShift);
    Move(At(kPanRow, 3), kShift);
    Release(At(kPanRow, 3), kShift);
    ASSERT_TRUE(grid->Selection().has_value());
    EXPECT_EQ(grid->Selection()->firstRow, kFilterRow);
    EXPECT_EQ(grid->Selection()->lastRow, kPanRow);
    EXPECT_EQ(grid->Selection()->lastStep, 3);
    editor->CopyCells();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // Tabs between steps and a line feed after each row, the form spreadsheets exchange.
    EXPECT_EQ(data->text(), "10\t11\t12\t13\n20\t21\t22\t23\n");
    EXPECT_TRUE(data->hasFormat(kCellsMimeType));

    editor->SelectKey(7);
    grid->SetSelection(std::nullopt);
    // The cursor gives the step where the paste begins. The program's own format also carries the
    // rows, so Filter and Pan land in their own rows although the cursor is in Step On.
    grid->SetCursor(kStepOnRow, 8);
    editor->PasteCells();
    EXPECT_EQ(Row(7, kFilter)[8], 10);
    EXPECT_EQ(Row(7, kFilter)[11], 13);
    EXPECT_EQ(Row(7, ParamIndex(StepParam::Pan))[9], 21);
    EXPECT_EQ(Row(7, kStepOn)[8], 0) << "own cells keep their rows";
    EXPECT_EQ(app->History().UndoName(), "Paste, Steps 9\u201312");

    // The clipboard takes ownership of this object, so the test must not delete it.
    auto* text = new QMimeData;
    text->setText("1\t0\t1\n");  // from a spreadsheet: at the cursor's row
    QGuiApplication::clipboard()->setMimeData(text);
    grid->SetCursor(kStepOnRow, 40);
    editor->PasteCells();
    EXPECT_EQ(std::vector<int32_t>(Row(7, kStepOn) + 40, Row(7, kStepOn) + 43),
              (std::vector<int32_t>{1, 0, 1}));
}

TEST_F(PatternEditorTest, PasteKeyToKeysCopiesTheWholeKeyUnderAHoldAsOneStep) {
    Live().keySettings[5].bpm = 180;
    Live().keySettings[5].part = 9;
    Live().keySettings[5].steps[kFilter][33] = 3;
    editor->CopyWholeKey();
    EXPECT_EQ(QGuiApplication::clipboard()->text().count('\n'), kEditorRows);
    const std::unique_ptr<PresetImage> before = Stored(Engine().model);
    // The ends may come in either order: 12 and 10 fill keys 10 to 12.
    editor->PasteKeyToKeys(12, 10);
    for (int key = 10; key <= 12; ++key) {
        EXPECT_EQ(Live().keySettings[key].bpm, 180);
        EXPECT_EQ(Live().keySettings[key].msPerStep, MsPerStepFromBpm(180));
        EXPECT_EQ(Live().keySettings[key].part, 9);
        EXPECT_EQ(Row(key, kFilter)[33], 3);
    }
    // The key after the range keeps its default part, the key number modulo the number of parts.
    EXPECT_EQ(Live().keySettings[13].part, 13 % kPartCount);
    EXPECT_EQ(app->History().UndoName(), "Paste Key To Keys 10\u201312");
    Trigger(kEditUndoCommand);
    EXPECT_TRUE(*Stored(Engine().model) == *before);
}

TEST_F(PatternEditorTest, TempoAndPartAreEditsOfTheKey) {
    editor->TempoBox()->setValue(240);
    EXPECT_EQ(Live().keySettings[5].bpm, 240);
    EXPECT_EQ(Live().keySettings[5].msPerStep, MsPerStepFromBpm(240));
    editor->SetPart(0);
    EXPECT_EQ(Live().keySettings[5].part, 0);
    EXPECT_EQ(app->History().UndoName(), "Part, Key 5");
    // Tempo and part are two entries in the history, so two undos lead back to the start.
    Trigger(kEditUndoCommand);
    Trigger(kEditUndoCommand);
    EXPECT_EQ(Live().keySettings[5].bpm, 100);
    EXPECT_EQ(editor->TempoBox()->value(), 100) << "the fields follow an undo";
    EXPECT_EQ(editor->PartChooser()->currentIndex(), 5);
}

// Every kind of change, undone and redone through the main window's Edit menu.
struct UndoCase {
    const char* name;
    // Must alter the model, as the test fails a case whose snapshots before and after are equal.
    std::function<void(PatternEditorTest&)> change;
    const char* undoName;
    std::function<void(PatternEditorTest&)> before = {};  // what the model holds before
};

class UndoKindTest : public PatternEditorTest, public ::testing::WithParamInterface<UndoCase> {};

// Runs the dialog command; `fill` sets its controls before OK.
void WithDialog(PatternEditorTest& t, int command,
                const std::function<void(CTemplateDialog&)>& fill) {
    // The command blocks until its dialog closes, so the watcher is set up first and works from
    // inside the dialog's event loop. Returning true tells it that the window has been dealt with;
    // anything but a template dialog gets false and is closed by the watcher.
    ModalWatcher watcher([&](QWidget* modal) {
        auto* dialog = dynamic_cast<CTemplateDialog*>(modal);
        if (dialog == nullptr) {
            return false;
        }
        fill(*dialog);
        static_cast<QAbstractButton*>(dialog->Control(kOkId))->click();
        return true;
    });
    t.Do(command);
}

TEST_P(UndoKindTest, RestoresTheModelExactlyAndRedoesIt) {
    const UndoCase& c = GetParam();
    if (c.before) {
        c.before(*this);
    }
    // Both snapshots are whole presets, so undo and redo are held to exact equality and not to the
    // changed field alone.
    const std::unique_ptr<PresetImage> before = Stored(Engine().model);
    const std::vector<int> checks = AllChecked();
    c.change(*this);
    const std::unique_ptr<PresetImage> after = Stored(Engine().model);
    // If the change did nothing, the comparison after the undo would pass without proving
    // anything.
    ASSERT_FALSE(*before == *after);
    EXPECT_EQ(app->History().UndoName(), c.undoName);
    Trigger(kEditUndoCommand);
    EXPECT_TRUE(*Stored(Engine().model) == *before);
    EXPECT_EQ(AllChecked(), checks) << "the check marks follow the model";
    Trigger(kEditRedoCommand);
    EXPECT_TRUE(*Stored(Engine().model) == *after);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UndoKindTest,
    ::testing::Values(
        UndoCase{"Editor",
                 [](PatternEditorTest& t) {
                     t.Press(t.At(kFilterRow, 4, 0.0));
                     t.Release(t.At(kFilterRow, 4, 0.0));
                 },
                 "Paint Filter, Step 5"},
        UndoCase{"KeySettings",
                 [](PatternEditorTest& t) {
                     WithDialog(t, kKeySettingsCommand, [](CTemplateDialog& d) {
                         auto* bpm = static_cast<QComboBox*>(d.Control(kBpmListId));
                         // Setting the index from code does not emit activated, which Qt keeps for
                         // choices by the user, so it is emitted by hand.
                         bpm->setCurrentIndex(3);
                         emit bpm->activated(3);
                     });
                 },
                 "Key Settings"},
        UndoCase{
            "SetAll",
            [](PatternEditorTest& t) {
                WithDialog(t, kSetAllCommand, [](CTemplateDialog& d) {
                    static_cast<QAbstractButton*>(d.Control(kSetAllFirstCheckId))->setChecked(true);
                    static_cast<QComboBox*>(d.Control(kSetAllFirstListId))->setCurrentIndex(7);
                });
            },
            "Set All"},
        UndoCase{"RandomGenerator",
                 [](PatternEditorTest& t) {
                     // Nothing is set: OK on the dialog as it opens has to change the model.
                     WithDialog(t, kRandomGeneratorCommand, [](CTemplateDialog&) {});
                 },
                 "Random Generator"},
        UndoCase{"New", [](PatternEditorTest& t) { t.Do(kFileNewCommand); }, "New",
                 [](PatternEditorTest& t) {
                     // On a fresh document New would have nothing to change, so a cell, the
                     // pattern mode and a send flag are altered first.
                     t.Press(t.At(kFilterRow, 4, 0.0));
                     t.Release(t.At(kFilterRow, 4, 0.0));
                     t.Do(kPatternModeCommands.first + 2);
                     t.Do(kSendParameterCommands.first + 5);
                 }},
        UndoCase{"PatternMode", [](PatternEditorTest& t) { t.Do(kPatternModeCommands.first + 1); },
                 "Pattern Mode"},
        UndoCase{"EndStep", [](PatternEditorTest& t) { t.Do(kEndStepCommands.first + 15); },
                 "End Step"},
        UndoCase{"SendParameter",
                 [](PatternEditorTest& t) { t.Do(kSendParameterCommands.first + 2); },
                 "Send These Parameters"},
        UndoCase{"NoteNumber", [](PatternEditorTest& t) { t.Do(FirstNoteCommand(0) + 50); },
                 "Note Number"}),
    [](const ::testing::TestParamInfo<UndoCase>& info) { return std::string(info.param.name); });

TEST_F(PatternEditorTest, UndoOfOpenBringsBackTheCaptionAndTheFileName) {
    const TempFolder folder;
    const std::string first = (folder.path() / "first.preset").string();
    const std::string second = (folder.path() / "second.preset").string();
    // The two files differ from the default preset in a single cell, Filter of key 5 at step 1, so
    // its value tells which file is loaded.
    for (const auto& [path, value] : {std::pair{first, 12}, std::pair{second, 34}}) {
        const std::unique_ptr<PresetImage> image = DefaultPreset();
        image->keys[5].steps[kFilter][0] = value;
        std::vector<std::uint8_t> bytes(kPresetBytes);
        EncodePreset(*image, PresetBytes(bytes.data(), kPresetBytes));
        WriteWholeFile(path, bytes);
    }
    // Two opens in a row leave two history entries, and the path goes with them: undo leads from
    // the second file to the first and then to no file.
    ASSERT_TRUE(app->OpenDocumentFile(QString::fromStdString(first)));
    ASSERT_TRUE(app->OpenDocumentFile(QString::fromStdString(second)));
    EXPECT_EQ(app->History().UndoName(), "Open second.preset");
    EXPECT_EQ(Row(5, kFilter)[0], 34);
    EXPECT_EQ(editor->Grid()->Key(), 5);

    PressCtrl(Qt::Key_Z);
    EXPECT_EQ(Row(5, kFilter)[0], 12);
    EXPECT_EQ(app->Document()->PathName(), QString::fromStdString(first));
    EXPECT_EQ(frame->windowTitle(), "first.preset* - Keytrig") << "no longer what was saved";
    Trigger(kEditUndoCommand);
    EXPECT_EQ(app->Document()->PathName(), "");
    EXPECT_EQ(frame->windowTitle(), "Untitled* - Keytrig");
    Trigger(kEditRedoCommand);
    Trigger(kEditRedoCommand);
    EXPECT_EQ(app->Document()->PathName(), QString::fromStdString(second));

    ASSERT_TRUE(app->DoSave(QString::fromStdString((folder.path() / "third.preset").string())));
    EXPECT_TRUE(app->History().CanUndo()) << "saving keeps the stack";
}

// Tempo 300 (50 ms steps), every step on, Filter 100: a stroke lands at the next step.
TEST_F(PatternEditorTest, AnEditWhileTheKeyLoopsArrivesAtItsNextStep) {
    KeySetting& key = Live().keySettings[5];
    std::fill(std::begin(key.steps[kStepOn]), std::end(key.steps[kStepOn]), 1);
    std::fill(std::begin(key.steps[kFilter]), std::end(key.steps[kFilter]), 100);
    editor->SetTempo(300);
    PlayBothDevices();
    ASSERT_TRUE(backend->Feed(0, midi::MakeMessage(0x90, 5, 100)));
    // The filter is sent as an NRPN whose low number byte, controller 98, comes from the part
    // table; controller 6 then carries the value. A value counts only if its 98 stands directly
    // before it.
    const int lsb = Engine().model.partTable[5].nrpnLsb[kFilter];
    const auto filterValues = [&](std::size_t from) {
        std::vector<int> values;
        const MidiList sent = MessagesOf(backend->Written(1, from));
        for (std::size_t i = 2; i < sent.size(); ++i) {
            if (sent[i - 1].data1 == 98 && sent[i - 1].data2 == lsb && sent[i].data1 == 6) {
                values.push_back(sent[i].data2);
            }
        }
        return values;
    };
    // Two values sent mean that the key has gone past its first step and is running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return filterValues(0).size() >= 2; }, 10'000));
    ASSERT_EQ(key.active, 1);
    // The whole row is set to 101, so it does not matter which step comes next.
    grid->SetSelection(GridRect{kFilterRow, kFilterRow, 0, kStepCount - 1});
    grid->SetTargetTo(101);
    std::size_t written = 0;  // what passes before the edit wrote
    // Read between two engine passes and after the edit, so the messages past this count come from
    // passes that already saw 101.
    Engine().EditBetweenPasses([&] { written = backend->WrittenCount(1); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !filterValues(written).empty(); }, 10'000));
    EXPECT_EQ(filterValues(written).front(), 101) << "the next step plays the new value";
    EXPECT_EQ(key.active, 1) << "the key went on playing";
}

TEST_F(PatternEditorTest, ThePlayheadAndFollowPlayedKeyComeFromTheEngineAtTheFrameRate) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    EXPECT_GE(editor->FrameIntervalMs(), 4);
    EXPECT_LE(editor->FrameIntervalMs(), 50);
    PlayBothDevices();
    editor->SetFollowPlayedKey(true);
    EXPECT_EQ(grid->PlayheadStep(), -1);
    ASSERT_TRUE(backend->Feed(0, midi::MakeMessage(0x90, 42, 100)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->Key() == 42; }, 10'000));
    EXPECT_EQ(editor->KeyChooser()->currentIndex(), 42);
    // At 100 BPM a step lasts 150 ms and the frame interval is at most 50 ms, so the wait can
    // catch the playhead on index 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->PlayheadStep() == 1; }, 10'000))
        << "steps 1.. came due; 150 ms each at 100 BPM";
    Trigger(kPanicCommand);
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->PlayheadStep() == -1; }, 10'000));

    editor->SetFollowPlayedKey(false);
    ASSERT_TRUE(backend->Feed(0, midi::MakeMessage(0x90, 43, 100)));
    // Key 43 has to be playing before the wait of three frames starts; otherwise an unchanged
    // editor would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Live().keySettings[43].active == 1; }, 10'000));
    QTest::qWait(3 * editor->FrameIntervalMs());
    EXPECT_EQ(editor->Key(), 42);
}

TEST_F(PatternEditorTest, TheContextMenuActionsWorkOnTheSelection) {
    // Rows and steps of the rectangle are inclusive: steps 4 to 7 change and index 8 keeps 127.
    grid->SetSelection(GridRect{kFilterRow, kPanRow, 4, 7});
    grid->SetTargetTo(50);
    EXPECT_EQ(Row(5, kFilter)[4], 50);
    EXPECT_EQ(Row(5, ParamIndex(StepParam::Pan))[7], 50);
    EXPECT_EQ(Row(5, kFilter)[8], 127);
    grid->SetTargetToDefault();
    EXPECT_EQ(Row(5, ParamIndex(StepParam::Pan))[5], 64);
    grid->SetSelection(GridRect{kFilterRow, kFilterRow, 10, 30});
    grid->RandomizeTarget(20, 40, 7);
    // Taken once and read again after the next command, as it points into the live model.
    const int32_t* filter = Row(5, kFilter);
    EXPECT_TRUE(
        std::all_of(filter + 10, filter + 31, [](int32_t v) { return v >= 20 && v <= 40; }));
    EXPECT_EQ(filter[31], 127);
    grid->CopyFirstStepAcross();
    EXPECT_TRUE(std::all_of(filter + 10, filter + 31, [&](int32_t v) { return v == filter[10]; }));
    EXPECT_EQ(app->History().UndoName(), "Copy First Step Across, Steps 11\u201331");
}

// The background of a cell, away from its bar and number, as the grid paints it.
QColor Background(PatternGrid* grid, const QImage& image, int row, int step) {
    const QRect cell = grid->CellRect(row, step);
    return image.pixelColor(cell.left() + 3, cell.bottom() - 3);
}

TEST_F(PatternEditorTest, TheGridShowsTheRangeUnsentValuesAndStoredValuesOutOfRange) {
    constexpr int kDepthRow = 1 + ParamIndex(StepParam::DelayDepth);
    constexpr int kPitchRow = 1 + ParamIndex(StepParam::Pitch);
    Live().keySettings[5].steps[ParamIndex(StepParam::DelayDepth)][20] = 500;
    Do(kStartStepCommands.first + 1);  // steps 2..64
    editor->SelectKey(0);              // Audio In: no pitch is sent
    editor->SelectKey(5);
    QImage image(grid->size(), QImage::Format_RGB32);
    grid->render(&image);
    // Compared within one row, so the difference comes from the step range and not from the row.
    const QColor inRange = Background(grid, image, kDepthRow, 10);
    EXPECT_NE(Background(grid, image, kDepthRow, 0), inRange) << "step 1 lies outside the range";
    // The 500 stored above is outside the row's range; its marker is looked for at the cell's left
    // edge.
    const QRect stored = grid->CellRect(kDepthRow, 20);
    EXPECT_EQ(image.pixelColor(stored.left() + 1, stored.center().y()), QColor(210, 30, 30))
        << "a stored value out of range is marked";
    editor->SelectKey(0);
    grid->render(&image);
    EXPECT_NE(Background(grid, image, kPitchRow, 10), Background(grid, image, kDepthRow, 10))
        << "Audio In's pitch is drawn as not sent";
}

TEST(PatternCellsText, ParsesWhatASpreadsheetGivesAndRefusesTheRest) {
    // Covers in one text a CRLF line end, an empty field and a number too large for 32 bits, which
    // is held at INT32_MAX. The second argument becomes the first row, 3.
    const std::optional<CellBlock> cells = ParseCellText("1\t2\t3\r\n4\t\t99999999999\n", 3);
    ASSERT_TRUE(cells.has_value());
    EXPECT_EQ(cells->firstRow, 3);
    EXPECT_EQ(cells->rows, 2);
    EXPECT_EQ(cells->steps, 3);
    EXPECT_EQ(cells->values, (std::vector<int32_t>{1, 2, 3, 4, kNoCell, INT32_MAX}))
        << "an empty field leaves its cell as it is";
    EXPECT_FALSE(ParseCellText("1\tfilter\n", 0).has_value());
    EXPECT_FALSE(ParseCellText("\n\n", 0).has_value());
    std::string wide;
    for (int s = 0; s < 65; ++s) {
        wide += "1\t";
    }
    EXPECT_FALSE(ParseCellText(wide, 0).has_value()) << "more steps than a key";
    // Rows are numbered 0 to 17, so the second line would be row 18.
    EXPECT_FALSE(ParseCellData("cells\t17\n1\n2\n").cells.has_value()) << "rows past the grid";
    EXPECT_FALSE(ParseCellData("cells\t-1\n1\n").cells.has_value());
    EXPECT_FALSE(ParseCellData("key\t100\t3\n1\n").key.has_value()) << "a key is 18 rows of 64";
    // The rows are well formed, 63 tabs and a 1 making 64 fields, so the empty part in the header
    // is the one reason for a refusal.
    std::string emptyPart = "key\t100\t\n";
    for (int row = 0; row < kEditorRows; ++row) {
        emptyPart += std::string(kStepCount - 1, '\t') + "1\n";
    }
    EXPECT_FALSE(ParseCellData(emptyPart).key.has_value()) << "a header field without a number";
    // Offset 8 is just behind the second tab of the header: key, tab, 100, tab is 3 + 1 + 3 + 1
    // characters. With the 3 put there the same text parses.
    EXPECT_TRUE(ParseCellData(std::string(emptyPart).insert(8, "3")).key.has_value());
}

// ---- Keyboard, focus and the window's texts ------------------------------------------

class EditorKeyboardTest : public PatternEditorTest {
  protected:
    void SetUp() override {
        PatternEditorTest::SetUp();
        editor->activateWindow();
        // No widget counts as focused while the program has no active window, so the tests wait
        // for it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    }
    static QWidget* Focus() { return QApplication::focusWidget(); }
    // A key typed into the grid, the editor made active first (a modal window closed may
    // have left it inactive, and shortcuts act only in the active window).
    void TypeIntoGrid(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
        QTest::keyClick(grid, key, modifiers);
    }
    // A field such as a spin box may keep the focus in an inner widget; isAncestorOf does not
    // count the field itself, hence both comparisons.
    static bool Holds(const QWidget* field, const QWidget* focus) {
        return focus == field || (focus != nullptr && field->isAncestorOf(focus));
    }
};

TEST_F(EditorKeyboardTest, TabRunsThroughTheFieldsToTheGridAndLeavesIt) {
    editor->KeyChooser()->setFocus();
    const std::vector<const QWidget*> order{editor->TempoBox(), editor->PartChooser(),
                                            editor->FollowBox(), grid};
    for (const QWidget* next : order) {
        QTest::keyClick(Focus(), Qt::Key_Tab);
        EXPECT_TRUE(Holds(next, Focus())) << Focus()->metaObject()->className();
    }
    // The cursor has to stay where it was, so that Tab is a change of focus and not a cursor key.
    const int row = grid->CursorRow();
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_FALSE(grid->hasFocus()) << "Tab leaves the grid";
    EXPECT_EQ(grid->CursorRow(), row);
    EXPECT_EQ(editor->GridView()->focusPolicy(), Qt::NoFocus) << "no stop for the scroll area";
}

TEST_F(EditorKeyboardTest, EveryFieldHasAMnemonic) {
    const struct {
        QWidget* field;
        Qt::Key key;
    } fields[] = {{editor->KeyChooser(), Qt::Key_K},
                  {editor->TempoBox(), Qt::Key_T},
                  {editor->PartChooser(), Qt::Key_A},
                  {grid, Qt::Key_S}};
    for (const auto& f : fields) {
        // Starts every round from a field that is not in the list, so a mnemonic that does nothing
        // is noticed.
        editor->FollowBox()->setFocus();
        QTest::keyClick(editor, f.key, Qt::AltModifier);
        EXPECT_TRUE(Holds(f.field, Focus()))
            << "Alt+" << QKeySequence(f.key).toString().toStdString();
    }
    EXPECT_EQ(editor->FollowBox()->text(), "F&ollow Played Key");
}

TEST_F(EditorKeyboardTest, AClickThatOnlyGivesTheGridTheFocusWritesNoValue) {
    constexpr int kPitchRow = 1 + ParamIndex(StepParam::Pitch);
    editor->KeyChooser()->setFocus();
    const QPoint bottom = At(kPitchRow, 16, 0.0);
    // The key chooser has the focus, so this click moves focus and cursor but keeps the default
    // 64; the same click again writes the lane's lowest value.
    QTest::mouseClick(grid, Qt::LeftButton, {}, bottom);
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(Row(5, ParamIndex(StepParam::Pitch))[16], 64) << "the click only focused the grid";
    EXPECT_EQ(grid->CursorRow(), kPitchRow);
    EXPECT_EQ(grid->CursorStep(), 16);
    QTest::mouseClick(grid, Qt::LeftButton, {}, bottom);
    EXPECT_EQ(Row(5, ParamIndex(StepParam::Pitch))[16], 0);
}

TEST_F(EditorKeyboardTest, TheRowLabelsStayInViewWhileTheGridScrollsAcross) {
    editor->resize(500, 400);
    QScrollBar* across = editor->GridView()->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 0);
    across->setValue(across->maximum());
    QWidget* labels = editor->GridView()->RowLabels();
    const QRect viewport = editor->GridView()->viewport()->geometry();
    EXPECT_TRUE(labels->isVisible());
    // QRect::right is the last pixel inside, left + width - 1, so one more is where the viewport
    // begins.
    EXPECT_EQ(labels->geometry().right() + 1, viewport.left()) << "beside the cells, not on them";
    EXPECT_GE(labels->width(), editor->GridView()->LabelWidth());
    EXPECT_LT(grid->x(), 0) << "the grid itself scrolled";
}

TEST_F(EditorKeyboardTest, TheFileCommandsAndPanicWorkInTheEditorWindow) {
    PlayBothDevices();
    ASSERT_TRUE(backend->Feed(0, midi::MakeMessage(0x90, 7, 100)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Live().keySettings[7].active == 1; }));
    // The main window is not the active one here, so the shortcut has to work from the editor.
    TypeIntoGrid(Qt::Key_F12);
    EXPECT_EQ(Live().keySettings[7].active, 0) << "F12 is Panic";

    // An edit that makes the document differ from its starting state, so that Open has a reason to
    // ask.
    Trigger(kEndStepCommands.first + 9);
    {
        ModalWatcher watcher;
        TypeIntoGrid(Qt::Key_O, Qt::ControlModifier);
        TypeIntoGrid(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(watcher.Titles(), QStringList({"Open", "Save As"}));
    }
    EXPECT_EQ(saveQuestions, QStringList{"Untitled"}) << "Open asked about the edit first";
    TypeIntoGrid(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Live().patternSettings.endStep, 63);
    QStringList file;
    for (const QAction* action : editor->menuBar()->actions()[0]->menu()->actions()) {
        file << action->text();
    }
    EXPECT_EQ(file, QStringList({"&New Key Settings...\tCtrl+N", "&Open Key Settings...\tCtrl+O",
                                 "&Save\tCtrl+S", "S&ave Key Settings...\tCtrl+Shift+S"}));
}

// The names Set All gives, with the number on hover; on/off as a mark.
TEST_F(PatternEditorTest, ValueRowsShowTheirValuesNames) {
    constexpr int kEffectRow = 1 + ParamIndex(StepParam::EffectType);
    Live().keySettings[5].steps[ParamIndex(StepParam::EffectType)][3] = 9;
    Live().keySettings[5].steps[ParamIndex(StepParam::Roll)][1] = 1;
    const QRect cell = grid->CellRect(kEffectRow, 3);
    // The tooltip event is sent directly, so nothing has to wait for the hover delay.
    QHelpEvent hover(QEvent::ToolTip, cell.center(), grid->mapToGlobal(cell.center()));
    QApplication::sendEvent(grid, &hover);
    EXPECT_EQ(QToolTip::text(), "EffectType, Step 4: Resonance Filter (9)");
    QToolTip::hideText();

    QImage image(grid->size(), QImage::Format_RGB32);
    grid->render(&image);
    const QColor on = image.pixelColor(grid->CellRect(kRollRow, 1).center());
    const QColor off = image.pixelColor(grid->CellRect(kRollRow, 2).center());
    EXPECT_NE(on, off) << "a mark where Roll is on";
    EXPECT_EQ(off, image.pixelColor(grid->CellRect(kRollRow, 2).center() + QPoint(0, 4)))
        << "nothing where it is off";
}

TEST_F(PatternEditorTest, PasteKeyToKeysNamesTheCopiedKeyAndStartsAtTheKeyAfterIt) {
    Live().keySettings[5].steps[kFilter][0] = 9;
    editor->CopyWholeKey();
    // Key 20 is shown when the dialog opens, so the 6 found in both lists comes from the copied
    // key 5 and not from the editor's key.
    editor->SelectKey(20);
    QStringList labels;
    // Both stay at -1 if the dialog does not have exactly two lists, which fails the checks below.
    int from = -1;
    int to = -1;
    ModalWatcher watcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (dialog == nullptr) {
            return false;
        }
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            labels << label->text();
        }
        const QList<QComboBox*> keys = dialog->findChildren<QComboBox*>();
        if (keys.size() == 2) {
            from = keys[0]->currentIndex();
            to = keys[1]->currentIndex();
        }
        const QFontMetrics metrics(dialog->font());
        EXPECT_GT(dialog->width(), metrics.horizontalAdvance(dialog->windowTitle()) + 100)
            << "room for the whole title";
        dialog->accept();
        return true;
    });
    // Returns after the watcher has accepted the dialog, so the values gathered in it are ready
    // here.
    editor->EditAction("Paste Key To Keys...")->trigger();
    EXPECT_EQ(watcher.Titles(), QStringList{"Paste Key To Keys"});
    EXPECT_TRUE(labels.contains("Key 5 (Note F0)")) << labels.join(", ").toStdString();
    EXPECT_EQ(from, 6);
    EXPECT_EQ(to, 6);
    EXPECT_EQ(Row(6, kFilter)[0], 9) << "Enter pastes one key";
    EXPECT_EQ(Row(7, kFilter)[0], 127);
}

TEST_F(PatternEditorTest, KeySettingsOpensOnTheKeyTheEditorShows) {
    // Returning false leaves it to the watcher to reject the dialog, so it is opened and never
    // confirmed. A result of -1 means that no template dialog came up.
    const auto openedOn = [&] {
        int key = -1;
        ModalWatcher watcher([&](QWidget* modal) {
            if (auto* dialog = dynamic_cast<CTemplateDialog*>(modal)) {
                key = dialog->List(kKeyListId)->currentIndex();
            }
            return false;
        });
        Trigger(kKeySettingsCommand);
        return key;
    };
    editor->SelectKey(61);
    EXPECT_EQ(openedOn(), 61);
    EXPECT_EQ(app->Dialogs().KeySettingsDlg().captionText, "KEY 61\r\n(Note C#5)\r\nSteps 1 - 8");
    editor->close();
    EXPECT_EQ(openedOn(), 0) << "key 0 while the editor is closed";
}

}  // namespace

}  // namespace keytrig::test
