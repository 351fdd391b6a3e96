/*
 * Runs the main window's menu commands and checks what they leave behind in the model, the check
 * marks, the caption and the count of repaint requests. Small constexpr helpers turn a step or
 * note into its command id, and DefaultChecks builds the full list of marks a fresh program shows.
 * The table kCommandCases feeds one parameterized test that prepares the model, triggers a
 * command, and compares the command's own group and the other marks separately. Commands that open
 * a modal window block in a nested event loop, so the tests arrange for something to close it
 * before they trigger the command.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "ModalWatcher.h"
#include "keytrig/app/KeytrigApp.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/KeytrigVersion.h"
#include "keytrig/model/MidiSetup.h"
#include "keytrig/resources/ClockResource.h"
#include "keytrig/resources/CommandIds.h"
#include "keytrig/resources/MenuResource.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace app;

namespace {

using Ids = std::vector<int>;

// Steps are counted from 1 here and from 0 in the model: StartItem(9) is the ninth item, and
// choosing it asks for startStep 8.
constexpr int StartItem(int step) {
    return kStartStepCommands.first + step - 1;  // step as the menu shows it, 1..64
}
constexpr int EndItem(int step) {
    return kEndStepCommands.first + step - 1;
}
// Menus and part table rows are ordered differently: menus 0 to 9 set rows 1 to 10, and menu 10,
// Audio In, sets row 0.
constexpr int NoteItem(int noteMenu, int note) {
    return FirstNoteCommand(noteMenu) + note;
}
constexpr CommandRange NoteGroup(int noteMenu) {
    return {FirstNoteCommand(noteMenu), FirstNoteCommand(noteMenu) + kNotesPerPartMenu - 1};
}

// The ticked items of every group the menu resource ticks, with the defaults in place.
Ids DefaultChecks() {
    // Vectors compare element by element, so the groups are added in the order in which AllChecked
    // lists them. Every send parameter is ticked by default.
    Ids ids{kSendParameterCommands.first};
    for (int p = 1; p < kSoundParamCount; ++p) {
        ids.push_back(kSendParameterCommands.first + p);
    }
    ids.push_back(kPatternModeCommands.first);  // Loop While Key Is Pressed Down
    ids.push_back(StartItem(1));
    ids.push_back(EndItem(64));
    ids.push_back(kMidiInChannelCommands.first);
    ids.push_back(kMidiOutChannelCommands.first);
    // Part 1 .. Slice, Audio In: C2 D2 E2 F2 G2 C4 C#4 F#2 A#2 B2 A2.
    const int notes[kNoteMenuCount] = {36, 38, 40, 41, 43, 60, 61, 42, 46, 47, 45};
    // Here m is a menu and not a row: notes[6] = 61 is the default that part table row 7 holds,
    // and notes[10] = 45 that of row 0.
    for (int m = 0; m < kNoteMenuCount; ++m) {
        ids.push_back(NoteItem(m, notes[m]));
    }
    ids.push_back(kClockSourceCommands.first);     // Free (Each Key At Its Own Tempo)
    ids.push_back(kLaunchCommands.first + 1);      // Next 16th
    ids.push_back(kClockSmoothingCommands.first);  // Off (At Each Pulse)
    return ids;
}

// Takes its list by value, so the caller's copy stays whole and calls can be nested to drop
// several groups. The order of the rest is kept.
Ids Without(Ids ids, CommandRange group) {
    std::erase_if(ids, [&](int id) { return group.Contains(id); });
    return ids;
}

using MenuBarTest = AppFixture;

TEST_F(MenuBarTest, StartUpTicksTheDefaultsAndNamesTheUntitledDocument) {
    EXPECT_EQ(AllChecked(), DefaultChecks());
    EXPECT_EQ(frame->windowTitle(), "Untitled - Keytrig");
    EXPECT_EQ(Live().midiSetup.midiInChannel, 1);
    EXPECT_EQ(Live().patternSettings.patternMode, ModeValue(PatternMode::LoopWhileHeld));
    EXPECT_EQ(Live().partTable[7].triggerNote, 61);
    EXPECT_EQ(Live().engineActive, 0) << "idle until both devices are chosen";
    QStringList bar;
    for (const QAction* action : frame->menuBar()->actions()) {
        bar << action->text();
    }
    EXPECT_EQ(bar, QStringList({"&File", "&Edit", "Midi In", "Midi Out", "Pattern Settings",
                                "Send These Parameters", "Note Number", "Random Generator",
                                "Key Settings", "Pattern Editor", "Set All", "&Help"}));
    // The corner widget is a menu bar of its own, so the Panic action is not among the titles
    // compared above.
    const auto* corner = qobject_cast<QMenuBar*>(frame->menuBar()->cornerWidget());
    ASSERT_NE(corner, nullptr) << "Panic stands in the bar's corner";
    ASSERT_EQ(corner->actions().size(), 1);
    EXPECT_EQ(corner->actions()[0], Action(kPanicCommand));
    EXPECT_EQ(Action(kPanicCommand)->text(), "Panic!!! (F12)");
    const QList<QAction*> midiIn =
        frame->menuBar()->actions()[kMidiInMenuPosition]->menu()->actions();
    ASSERT_EQ(midiIn.size(), 5);
    EXPECT_EQ(midiIn[0]->text(), "Channel");
    EXPECT_TRUE(midiIn[1]->isSeparator());
    EXPECT_EQ(midiIn[2], Action(kInItem)) << "devices follow the channel submenu";
    EXPECT_TRUE(midiIn[3]->isSeparator());
    EXPECT_EQ(midiIn[4]->text(), "Rescan Devices");
    EXPECT_EQ(midiIn[4]->data().toInt(), kRescanDevicesCommand);
    EXPECT_EQ(Action(kInItem)->text(), "Virtual In");
    EXPECT_EQ(Action(kOutItem)->text(), "Virtual Out");
    EXPECT_EQ(Action(kFileNewCommand)->text(), "&New Key Settings...\tCtrl+N");
}

TEST_F(MenuBarTest, EveryCommandIsWiredAndAnEmptyRecentFileListIsTheGrayedPlaceholder) {
    QAction* placeholder = Action(kRecentFileCommands.first);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), "Recent File");
    EXPECT_FALSE(placeholder->isEnabled());
    // A disabled QAction ignores being triggered, so the command goes straight to the frame, which
    // has to cope with it as well.
    frame->OnCommand(kRecentFileCommands.first);  // nothing to open
    for (int id :
         {kFileNewCommand, kFileOpenCommand, kFileSaveAsCommand, kAppExitCommand, kPanicCommand,
          kAppAboutCommand, kMidiInChannelCommands.first, NoteItem(10, 0), kInItem}) {
        EXPECT_TRUE(Action(id)->isEnabled()) << id;
    }
    EXPECT_EQ(TakeRepaintRequests(), 0);
}

// Each editing command runs its own dialog modally over the main window.
TEST_F(MenuBarTest, EditingCommandsRunTheirDialogs) {
    const struct {
        int id;
        const char* caption;
    } commands[] = {{kKeySettingsCommand, "Key Settings"},
                    {kSetAllCommand, "Set All Key's Values"},
                    {kRandomGeneratorCommand, "Random Generator"}};
    for (const auto& command : commands) {
        ASSERT_TRUE(Action(command.id)->isEnabled()) << command.id;
        QString shown;
        // Queued before the command, because OnCommand does not return until the dialog closes.
        // The timer fires inside the dialog's own event loop, notes the caption and closes it;
        // with no modal window up, shown stays empty and the comparison fails.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr) {
                shown = modal->windowTitle();
                EXPECT_EQ(modal->parentWidget(), frame);
                modal->close();
            }
        });
        frame->OnCommand(command.id);
        EXPECT_EQ(shown, command.caption);
    }
}

TEST_F(MenuBarTest, NoteNumberMenuNamesOctavesFromMinusOne) {
    // An octave is note / 12 - 1: 60 gives 5 - 1 = 4, and 127 = 10 * 12 + 7 is the G of octave 9.
    EXPECT_EQ(Action(NoteItem(0, 0))->text(), "C-1");
    EXPECT_EQ(Action(NoteItem(0, 60))->text(), "C4");
    EXPECT_EQ(Action(NoteItem(6, 61))->text(), "C#4");
    EXPECT_EQ(Action(NoteItem(10, 127))->text(), "G9");
    // An item's parent menu holds one note name in all its octaves. Since 127 is a G, the eight
    // names C to G have 11 items and the four from G# to B have 10, which makes 8 * 11 + 4 * 10 =
    // 128 notes.
    EXPECT_EQ(qobject_cast<QMenu*>(Action(NoteItem(10, 127))->parent())->actions().size(), 11)
        << "C..G: 11";
    EXPECT_EQ(qobject_cast<QMenu*>(Action(NoteItem(10, 11))->parent())->actions().size(), 10)
        << "G#..B: 10";
    const auto* slice = qobject_cast<QMenu*>(Action(NoteItem(9, 0))->parent()->parent());
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->title(), "Slice");
}

// What a command must leave behind; the check marks of every other group stay as they were.
struct CommandCase {
    const char* name;
    Ids before;  // commands chosen first
    // Writes to the model directly, for states that the commands in before do not set up; may be
    // empty.
    std::function<void(const EngineNames&)> arrange;
    int command;
    std::function<void(const EngineNames&)> expectModel;
    // The marks the command may move. For a toggle it is a range of a single id, so its neighbours
    // count among the marks that must stay.
    CommandRange group;
    Ids groupChecked;
    bool repaint;
};

void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

// Gives every counter a value other than zero, so that a reset and an untouched key can be told
// apart.
void SetKey5Playing(const EngineNames& m) {
    m.keySettings[5].active = 1;
    m.keySettings[5].tickCount = 77;
    m.keySettings[5].loopCount = 3;
    m.keySettings[5].currentStep = 9;
}

// A reset leaves the key playing, clears its counters and puts it on the first step of the range.
void ExpectKey5StartsOverAt(const EngineNames& m, int32_t startStep) {
    EXPECT_EQ(m.keySettings[5].active, 1);
    EXPECT_EQ(m.keySettings[5].tickCount, 0);
    EXPECT_EQ(m.keySettings[5].loopCount, 0);
    EXPECT_EQ(m.keySettings[5].currentStep, startStep);
}

void ExpectSteps(const EngineNames& m, int32_t start, int32_t end) {
    EXPECT_EQ(m.patternSettings.startStep, start);
    EXPECT_EQ(m.patternSettings.endStep, end);
}

// Each case starts from a fresh program, so what it needs beyond the defaults stands in its second
// and third field.
const CommandCase kCommandCases[] = {
    {"MidiInChannel16",
     {},
     {},
     kMidiInChannelCommands.last,
     [](const EngineNames& m) {
         EXPECT_EQ(m.midiSetup.midiInChannel, 16);
         // Channel 16 goes into the low four bits as 15: 0x90 + 15 = 0x9F for note on and 0x80 +
         // 15 = 0x8F for note off. The output bytes keep channel 1.
         EXPECT_EQ(m.midiSetup.inNoteOnStatus, 0x9F);
         EXPECT_EQ(m.midiSetup.inNoteOffStatus, 0x8F);
         EXPECT_EQ(m.midiSetup.outNoteOnStatus, 0x90);
     },
     kMidiInChannelCommands,
     {kMidiInChannelCommands.last},
     true},
    {"MidiOutChannel10",
     {},
     {},
     kMidiOutChannelCommands.first + 9,
     [](const EngineNames& m) {
         EXPECT_EQ(m.midiSetup.midiOutChannel, 10);
         // Channel 10 is sent as 9, so the bytes are 0x99, 0x89 and 0xB9 while the input stays at
         // 0x90.
         EXPECT_EQ(m.midiSetup.outNoteOnStatus, 0x99);
         EXPECT_EQ(m.midiSetup.outNoteOffStatus, 0x89);
         EXPECT_EQ(m.midiSetup.outControlStatus, 0xB9);
         EXPECT_EQ(m.midiSetup.inNoteOnStatus, 0x90);
     },
     kMidiOutChannelCommands,
     {kMidiOutChannelCommands.first + 9},
     true},
    {"PatternModeLoopUntilPressedAgain",
     {},
     {},
     kPatternModeCommands.first + 1,
     [](const EngineNames& m) {
         EXPECT_EQ(m.patternSettings.patternMode, ModeValue(PatternMode::LoopUntilPressedAgain));
     },
     kPatternModeCommands,
     {kPatternModeCommands.first + 1},
     true},
    {"PatternModePlayOnce",
     {kPatternModeCommands.first + 1},
     {},
     kPatternModeCommands.last,
     [](const EngineNames& m) {
         EXPECT_EQ(m.patternSettings.patternMode, ModeValue(PatternMode::PlayOnceWhileHeld));
     },
     kPatternModeCommands,
     {kPatternModeCommands.last},
     true},
    {"StartStepAfterTheEndStepIsRefused",
     {EndItem(8)},
     SetKey5Playing,
     StartItem(9),
     [](const EngineNames& m) {
         // Menu step 9 is 8 in the model and lies past the end step 7, so the model keeps its
         // steps and the mark stays on step 1. A repaint is still asked for.
         ExpectSteps(m, 0, 7);
         EXPECT_EQ(m.keySettings[5].tickCount, 77) << "nothing is reset";
     },
     kStartStepCommands,
     {StartItem(1)},
     true},
    {"StartStepEqualToTheEndStepMakesOneStep",
     {EndItem(8)},
     SetKey5Playing,
     StartItem(8),
     [](const EngineNames& m) {
         // Equal steps are allowed and make a range of one step; the playing key moves from step 9
         // to 7.
         ExpectSteps(m, 7, 7);
         ExpectKey5StartsOverAt(m, 7);
     },
     kStartStepCommands,
     {StartItem(8)},
     true},
    {"EndStepBeforeTheStartStepIsRefused",
     {StartItem(30)},
     {},
     EndItem(29),
     [](const EngineNames& m) { ExpectSteps(m, 29, 63); },
     kEndStepCommands,
     {EndItem(64)},
     true},
    {"EndStepEqualToTheStartStep",
     {StartItem(30)},
     {},
     EndItem(30),
     [](const EngineNames& m) { ExpectSteps(m, 29, 29); },
     kEndStepCommands,
     {EndItem(30)},
     true},
    {"TickedStartStepAgainResetsEveryKey",
     {},
     SetKey5Playing,
     StartItem(1),
     [](const EngineNames& m) { ExpectKey5StartsOverAt(m, 0); },
     kStartStepCommands,
     {StartItem(1)},
     true},
    {"TickedEndStepAgainResetsEveryKey",
     {StartItem(3)},
     SetKey5Playing,
     EndItem(64),
     [](const EngineNames& m) { ExpectKey5StartsOverAt(m, 2); },
     kEndStepCommands,
     {EndItem(64)},
     true},
    {"SendParameterOnceClearsItsFlag",
     {},
     {},
     kSendParameterCommands.first + ParamIndex(StepParam::EffectSend),
     [](const EngineNames& m) {
         // The flag and the mark go together: a cleared flag leaves the one-item group with
         // nothing ticked.
         EXPECT_EQ(m.patternSettings.sendFlags[ParamIndex(StepParam::EffectSend)], 0);
     },
     {kSendParameterCommands.first + ParamIndex(StepParam::EffectSend),
      kSendParameterCommands.first + ParamIndex(StepParam::EffectSend)},
     {},
     false},
    {"SendParameterTwiceRestoresFlagAndMark",
     {kSendParameterCommands.first + ParamIndex(StepParam::EffectSend)},
     {},
     kSendParameterCommands.first + ParamIndex(StepParam::EffectSend),
     [](const EngineNames& m) {
         EXPECT_EQ(m.patternSettings.sendFlags[ParamIndex(StepParam::EffectSend)], 1);
     },
     {kSendParameterCommands.first + ParamIndex(StepParam::EffectSend),
      kSendParameterCommands.first + ParamIndex(StepParam::EffectSend)},
     {kSendParameterCommands.first + ParamIndex(StepParam::EffectSend)},
     false},
    {"SendParameterWithAnOddFlagDoesNothing",
     {},
     [](const EngineNames& m) { m.patternSettings.sendFlags[ParamIndex(StepParam::Pitch)] = 2; },
     kSendParameterCommands.first + ParamIndex(StepParam::Pitch),
     [](const EngineNames& m) {
         // The toggle works on 0 and 1; with 2 stored, both the flag and the mark stay as they
         // are.
         EXPECT_EQ(m.patternSettings.sendFlags[ParamIndex(StepParam::Pitch)], 2);
     },
     {kSendParameterCommands.first, kSendParameterCommands.first},
     {kSendParameterCommands.first},
     false},
    {"NoteC4UnderPart6bSetsRow7",
     {},
     {},
     NoteItem(6, 60),
     [](const EngineNames& m) { EXPECT_EQ(m.partTable[7].triggerNote, 60); },
     NoteGroup(6),
     {NoteItem(6, 60)},
     false},
    {"NoteUnderAudioInSetsRow0",
     {},
     {},
     NoteItem(10, 50),
     [](const EngineNames& m) {
         // Audio In is the last note menu but the first table row. Slice, at row 10, has to keep
         // its default 47.
         EXPECT_EQ(m.partTable[0].triggerNote, 50);
         EXPECT_EQ(m.partTable[10].triggerNote, 47);
     },
     NoteGroup(10),
     {NoteItem(10, 50)},
     false},
    {"NoteUnderSliceSetsRow10",
     {},
     {},
     NoteItem(9, 70),
     [](const EngineNames& m) {
         EXPECT_EQ(m.partTable[10].triggerNote, 70);
         EXPECT_EQ(m.partTable[0].triggerNote, 45);
     },
     NoteGroup(9),
     {NoteItem(9, 70)},
     false},
    {"PanicStopsEveryKeyAndKeepsHeldAudioInNotes",
     {},
     [](const EngineNames& m) {
         SetKey5Playing(m);
         m.keySettings[0].active = 1;
         m.keySettings[0].heldAudioInNotes = 1;
     },
     kPanicCommand,
     [](const EngineNames& m) {
         // Panic stops both keys, yet the count of held Audio In notes on key 0 stays at 1.
         EXPECT_EQ(m.keySettings[5].active, 0);
         EXPECT_EQ(m.keySettings[5].tickCount, 0);
         EXPECT_EQ(m.keySettings[5].currentStep, 0);
         EXPECT_EQ(m.keySettings[0].active, 0);
         EXPECT_EQ(m.keySettings[0].heldAudioInNotes, 1);
     },
     {kPanicCommand, kPanicCommand},
     {},
     true},
    {"InputDeviceOpensAndIsTicked",
     {},
     {},
     AppFixture::kInItem,
     [](const EngineNames& m) {
         EXPECT_EQ(m.midiSetup.midiInDevice, 0);
         EXPECT_EQ(m.midiSetup.inputOpen, 1);
         // The engine needs both devices, so opening the input alone leaves it inactive.
         EXPECT_EQ(m.engineActive, 0);
     },
     kDeviceCommands,
     {AppFixture::kInItem},
     true},
};

class MenuCommandTest : public AppFixture, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(MenuCommandTest, ChangesTheModelMovesItsCheckMarksAndAsksForARepaint) {
    const CommandCase& c = GetParam();
    for (int id : c.before) {
        Trigger(id);
    }
    if (c.arrange) {
        c.arrange(Live());
    }
    // Taken after the preparation, so the marks that the earlier commands moved do not count as
    // changes.
    const Ids othersBefore = Without(AllChecked(), c.group);
    // Drops the requests the preparation caused, so the count below belongs to the one command.
    TakeRepaintRequests();

    Trigger(c.command);

    c.expectModel(Live());
    EXPECT_EQ(Checked(c.group), c.groupChecked);
    EXPECT_EQ(Without(AllChecked(), c.group), othersBefore);
    EXPECT_EQ(TakeRepaintRequests(), c.repaint ? 1 : 0);
}

// The case's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryRange, MenuCommandTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuBarTest, EachNoteOfASubmenuLeavesOnlyItselfTicked) {
    for (int note = 0; note < kNotesPerPartMenu; ++note) {
        Trigger(NoteItem(0, note));
        // ASSERT ends the loop at the first wrong note, where EXPECT would go on to report the
        // rest.
        ASSERT_EQ(Checked(NoteGroup(0)), Ids{NoteItem(0, note)})
            << Action(NoteItem(0, note))->text().toStdString();
        ASSERT_EQ(Live().partTable[1].triggerNote, note);
    }
}

TEST_F(MenuBarTest, MarksSetBeforeASubmenuIsBuiltShowWhenItIs) {
    // Writing the model directly moves no mark; SyncMenuChecks then has to set them from what the
    // model holds.
    Live().partTable[2].triggerNote = 99;
    Live().patternSettings.startStep = 70;  // out of range: no Start Step item ticked
    SyncMenuChecks();
    EXPECT_EQ(Checked(NoteGroup(1)), Ids{NoteItem(1, 99)});
    EXPECT_EQ(Checked(kStartStepCommands), Ids{});
}

TEST_F(MenuBarTest, NewKeepsTheChannelsAndPutsEverythingElseBackWithItsCheckMarks) {
    for (int id : {kMidiInChannelCommands.first + 4, kMidiOutChannelCommands.first + 6,
                   kPatternModeCommands.last, StartItem(5), EndItem(9),
                   kSendParameterCommands.first + ParamIndex(StepParam::Level), NoteItem(3, 100)}) {
        Trigger(id);
    }
    // State outside the menus, so New is seen to reset the keys as well.
    Live().keySettings[3].active = 1;
    Live().keySettings[3].bpm = 250;

    Trigger(kFileNewCommand);

    EXPECT_EQ(Live().midiSetup.midiInChannel, 5);
    // Output channel 7 was chosen, the item at offset 6, and is kept: 0x90 + 6 = 0x96.
    EXPECT_EQ(Live().midiSetup.outNoteOnStatus, 0x96);
    EXPECT_EQ(Live().patternSettings.patternMode, ModeValue(PatternMode::LoopWhileHeld));
    ExpectSteps(Live(), 0, 63);
    EXPECT_EQ(Live().patternSettings.sendFlags[ParamIndex(StepParam::Level)], 1);
    EXPECT_EQ(Live().partTable[4].triggerNote, 41);
    EXPECT_EQ(Live().keySettings[3].active, 0);
    EXPECT_EQ(Live().keySettings[3].bpm, 100);
    // New keeps both channels, so their groups are left out of the comparison with the defaults.
    Ids expected = Without(DefaultChecks(), kMidiInChannelCommands);
    expected = Without(expected, kMidiOutChannelCommands);
    EXPECT_EQ(Without(Without(AllChecked(), kMidiInChannelCommands), kMidiOutChannelCommands),
              expected);
    EXPECT_EQ(Checked(kMidiInChannelCommands), Ids{kMidiInChannelCommands.first + 4});
    EXPECT_EQ(frame->windowTitle(), "Untitled - Keytrig");
}

TEST_F(MenuBarTest, CtrlOAndCtrlSAskForAFileAndCtrlNIsNew) {
    Trigger(EndItem(12));
    {
        ModalWatcher watcher;  // cancels each file chooser
        PressCtrl(Qt::Key_O);
        PressCtrl(Qt::Key_S);
        EXPECT_EQ(watcher.Titles(), QStringList({"Open", "Save As"}));
    }
    // Both choosers were cancelled, so the chosen end step 12 is still there, stored as 11.
    EXPECT_EQ(Live().patternSettings.endStep, 11);
    PressCtrl(Qt::Key_N);
    EXPECT_EQ(Live().patternSettings.endStep, 63);
    EXPECT_EQ(Checked(kEndStepCommands), Ids{EndItem(64)});
}

TEST_F(MenuBarTest, AboutShowsTheVersionModallyAndChangesNothing) {
    QString title;
    QStringList texts;
    bool okIsDefault = false;
    // Runs inside the About box's event loop; clicking OK lets the Trigger call below return. The
    // values are copied out so that they can be compared once the box has closed.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            texts << label->text();
        }
        QPushButton* ok = box->findChild<QPushButton*>();
        okIsDefault = ok != nullptr && ok->isDefault() && ok->text() == "OK";
        if (ok != nullptr) {
            ok->click();
        }
    });
    const Ids checks = AllChecked();
    Trigger(kAppAboutCommand);
    EXPECT_EQ(title, "About Keytrig");
    EXPECT_TRUE(texts.contains(QStringLiteral("Keytrig Version ") + model::kKeytrigVersion));
    EXPECT_TRUE(okIsDefault);
    EXPECT_EQ(AllChecked(), checks);
}

TEST_F(MenuBarTest, ExitClosesTheWindowAndStopsTheEngine) {
    Trigger(kInItem);
    Trigger(kOutItem);
    ASSERT_EQ(Live().engineActive, 1);
    // Taken while the engine runs, so a message sent on the way out would raise the count.
    const std::size_t written = backend->WrittenCount(1);
    Trigger(kAppExitCommand);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(MainFrame(), nullptr);
    EXPECT_FALSE(backend->IsOpen(0));
    EXPECT_FALSE(backend->IsOpen(1));
    EXPECT_EQ(backend->WrittenCount(1), written) << "no MIDI at shutdown";
}

}  // namespace

}  // namespace keytrig::test
