/*
 * Checks the clock in two ways. The first tests drive the running program: they trigger or hover
 * menu items and type Ctrl+Space, then compare the ticks, the status bar, the engine's clock
 * settings and its shown state, with restarts between to see what is remembered. The last test
 * needs no program: it builds status snapshots by hand and compares the draw list made from them,
 * with and without a clock.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "ModalWatcher.h"
#include "Wait.h"
#include "keytrig/app/ClockSetting.h"
#include "keytrig/app/CommandActions.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/app/StatusBarPanes.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/model/ClockSettings.h"
#include "keytrig/resources/ClockResource.h"
#include "keytrig/ui/StatusSnapshot.h"
#include "keytrig/ui/StatusViewLayout.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;
using namespace app;

namespace {

class ClockMenuTest : public AppFixture {
  protected:
    QStringList Texts(const QMenu& menu) const {
        QStringList texts;
        for (const QAction* action : menu.actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return texts;
    }
    // Runs the enabling step itself on the frame's items with the engine's present settings, then
    // reads the one asked for, so the answer fits the settings at the moment of the call and no
    // menu has to be opened.
    bool Enabled(int id) {
        EnableClockItems(static_cast<const CommandActions&>(frame->CheckMarks()),
                         Engine().model.clockSettings);
        return Action(id)->isEnabled();
    }
};

TEST_F(ClockMenuTest, ClockSubmenuEndsPatternSettingsWithItsItemsAndPrompts) {
    QAction* free = Action(kClockSourceCommands.first);
    ASSERT_NE(free, nullptr);
    auto* clockMenu = qobject_cast<QMenu*>(free->parent());
    ASSERT_NE(clockMenu, nullptr);
    EXPECT_EQ(
        Texts(*clockMenu),
        (QStringList{"Free (Each Key At Its Own Tempo)", "Internal Clock", "Follow MIDI Clock", "-",
                     "Launch On", "Clock Smoothing", "Send MIDI Clock", "Clock Tempo...",
                     "Start Clock\tCtrl+Space", "Stop Clock\tCtrl+Space"}));
    auto* patternSettings = qobject_cast<QMenu*>(clockMenu->parentWidget());
    ASSERT_NE(patternSettings, nullptr);
    const QList<QAction*> items = patternSettings->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items.back(), clockMenu->menuAction());
    EXPECT_TRUE(items[items.size() - 2]->isSeparator());
    EXPECT_EQ(clockMenu->menuAction()->text(), "Clock");
    auto* launch = qobject_cast<QMenu*>(Action(kLaunchCommands.first)->parent());
    EXPECT_EQ(Texts(*launch), (QStringList{"Next Pulse", "Next 16th", "Next Beat", "Next Bar"}));
    auto* smoothing = qobject_cast<QMenu*>(Action(kClockSmoothingCommands.first)->parent());
    EXPECT_EQ(Texts(*smoothing),
              (QStringList{"Off (At Each Pulse)", "1 ms", "2 ms", "3 ms", "4 ms", "5 ms"}));

    // The ticks of a first start with a cleared store: Free, Next 16th, no clock sent, smoothing
    // off.
    EXPECT_EQ(Checked(kClockSourceCommands), std::vector<int>{kClockSourceCommands.first});
    EXPECT_EQ(Checked(kLaunchCommands), std::vector<int>{kLaunchCommands.first + 1});
    EXPECT_FALSE(Action(kSendClockCommand)->isChecked());
    EXPECT_EQ(Checked(kClockSmoothingCommands), std::vector<int>{kClockSmoothingCommands.first});
    for (int id = kClockCommands.first; id <= kClockCommands.last; ++id) {
        if (id == kStartStopClockCommand) {
            continue;  // Ctrl+Space alone: no item
        }
        // Hovering must replace the idle text: an empty message or "Ready" counts as an item
        // without a help text.
        Action(id)->hover();
        EXPECT_FALSE(frame->StatusPanes()->Message().isEmpty()) << id;
        EXPECT_NE(frame->StatusPanes()->Message(), "Ready") << id;
    }
    Action(kClockSourceCommands.first + 2)->hover();
    EXPECT_EQ(frame->StatusPanes()->Message(),
              "Play the keys on the tempo, Start, Stop and Continue of the MIDI clock arriving "
              "on the Midi In device");
}

// What applies under each source: Send MIDI Clock needs a master tempo; the tempo and
// Start/Stop are the internal clock's, the smoothing the followed clock's.
TEST_F(ClockMenuTest, ItemsThatDoNotApplyAreGrayed) {
    struct Case {
        int source;
        bool send, tempo, startStop, smoothing;
    };
    // Source 0 is Free, 1 Internal Clock, 2 Follow MIDI Clock; the row for 2 expects sending and
    // smoothing enabled, and tempo, Start and Stop gray.
    for (const Case& c : {Case{0, false, false, false, false}, Case{1, true, true, true, false},
                          Case{2, true, false, false, true}}) {
        Trigger(kClockSourceCommands.first + c.source);
        EXPECT_EQ(Checked(kClockSourceCommands),
                  std::vector<int>{kClockSourceCommands.first + c.source});
        EXPECT_EQ(Enabled(kSendClockCommand), c.send) << c.source;
        EXPECT_EQ(Enabled(kClockTempoCommand), c.tempo) << c.source;
        EXPECT_EQ(Enabled(kStartClockCommand), c.startStop) << c.source;
        EXPECT_EQ(Enabled(kStopClockCommand), c.startStop) << c.source;
        EXPECT_EQ(Enabled(kClockSmoothingCommands.first + 2), c.smoothing) << c.source;
    }
}

TEST_F(ClockMenuTest, ChoicesAreRememberedAcrossRuns) {
    // Smoothing applies under Follow MIDI Clock, so it is chosen there first; the tempo and the
    // sending are set after the switch to Internal Clock, where they apply.
    Trigger(kClockSourceCommands.first + 2);
    Trigger(kClockSmoothingCommands.first + 2);
    EXPECT_EQ(Engine().model.clockSettings.smoothingMs, 2);
    Trigger(kClockSourceCommands.first + 1);
    Trigger(kLaunchCommands.first + 3);
    Trigger(kSendClockCommand);
    {
        // The watcher has to stand before the trigger, which does not return until the modal
        // dialog is closed. The handler answers false for a modal widget that is not the input
        // dialog.
        ModalWatcher watcher([](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            if (dialog == nullptr) {
                return false;
            }
            dialog->setDoubleValue(133.3);
            dialog->accept();
            return true;
        });
        Trigger(kClockTempoCommand);
        EXPECT_EQ(watcher.Titles(), QStringList{"Clock Tempo"});
    }
    // This reference leads into the engine that the next StartApp destroys, so the values are read
    // through a new one afterwards.
    const ClockSettings& settings = Engine().model.clockSettings;
    EXPECT_EQ(settings.mode, ClockModeValue(ClockMode::Internal));
    // 133.3 BPM is kept as a whole number of tenths: 1333.
    EXPECT_EQ(settings.tempoTenths, 1333);

    ASSERT_TRUE(StartApp());  // a new engine, at the process-start state
    const ClockSettings& again = Engine().model.clockSettings;
    EXPECT_EQ(again.mode, ClockModeValue(ClockMode::Internal));
    EXPECT_EQ(again.tempoTenths, 1333);
    // The fourth launch item, Next Bar, is kept as a length in pulses.
    EXPECT_EQ(again.launchPulses, kPulsesPerBar);
    EXPECT_EQ(again.sendClock, 1);
    EXPECT_EQ(again.smoothingMs, 2);
    EXPECT_EQ(Checked(kClockSmoothingCommands),
              std::vector<int>{kClockSmoothingCommands.first + 2});
    EXPECT_EQ(Checked(kClockSourceCommands), std::vector<int>{kClockSourceCommands.first + 1});
    EXPECT_EQ(Checked(kLaunchCommands), std::vector<int>{kLaunchCommands.first + 3});
    EXPECT_TRUE(Action(kSendClockCommand)->isChecked());

    Trigger(kClockSourceCommands.first);  // Free: nothing to send
    ASSERT_TRUE(StartApp());
    EXPECT_EQ(Engine().model.clockSettings.mode, ClockModeValue(ClockMode::Free));
    // Going back to Free also cleared the sending, and that was remembered too, while the tempo of
    // 1333 tenths outlived the change of source.
    EXPECT_EQ(Engine().model.clockSettings.sendClock, 0);
    EXPECT_FALSE(Action(kSendClockCommand)->isChecked());
    EXPECT_EQ(Engine().model.clockSettings.tempoTenths, 1333);
}

TEST_F(ClockMenuTest, CtrlSpaceStartsAndStopsTheInternalClock) {
    Trigger(kInItem);
    Trigger(kOutItem);
    Trigger(kClockSourceCommands.first + 1);
    const ClockRuntime& clock = Engine().clockRuntime;
    // Reads the shown state anew at each call, so the waits below can see it change.
    const auto state = [&] { return static_cast<ClockState>(int32_t{clock.shownState}); };
    // Choosing the source is enough to set the internal clock running, so the first Ctrl+Space
    // stops it and the second starts it again.
    ASSERT_TRUE(WaitFor([&] { return clock.shownMode == 1 && state() == ClockState::Running; }));
    PressCtrl(Qt::Key_Space);
    EXPECT_TRUE(WaitFor([&] { return state() == ClockState::Stopped; }));
    PressCtrl(Qt::Key_Space);
    EXPECT_TRUE(WaitFor([&] { return state() == ClockState::Running; }));
}

// ---- The status view's clock lines ------------------------------------------------------

using enum StatusColumn;
constexpr StatusInk kBand = StatusInk::WhiteOnBlack;

// A snapshot with key 60 on and the clock fields as given: the tempo in thousandths of a BPM, the
// pulse counted from 0, and -1 for no position.
StatusSnapshot ClockSnapshot(int32_t mode, ClockState state, int32_t tempoMilli, int32_t pulse) {
    StatusSnapshot s{"In", "Out", 1, 1, 1, 0, 63, {}};
    s.keys[60] = {1, 1, 120};
    s.clockMode = mode;
    s.clockState = static_cast<int32_t>(state);
    s.clockTempoMilli = tempoMilli;
    s.clockPulse = pulse;
    return s;
}

TEST(StatusViewClockTest, ClockLinesUnderThePatternSettingsOnlyUnderAClock) {
    struct Case {
        StatusSnapshot snapshot;
        std::vector<std::string> values;  // source, tempo, state, position
    };
    // A bar has 96 pulses and a beat 24, so pulse 96 * 3 + 24 * 2 + 5 = 341 lies in the third beat
    // of the fourth bar and shows as 4.3. A tempo of 139960 rounds to 140.0 BPM; tempo 0 and pulse
    // -1 show as a dash.
    const Case cases[] = {
        {ClockSnapshot(1, ClockState::Running, 120'000, 0),
         {"Internal Clock", "120.0 BPM", "Running", "1.1"}},
        {ClockSnapshot(2, ClockState::Stopped, 139'960, 96 * 3 + 24 * 2 + 5),
         {"Follow MIDI Clock", "140.0 BPM", "Stopped", "4.3"}},
        {ClockSnapshot(2, ClockState::Waiting, 0, -1),
         {"Follow MIDI Clock", "-", "Waiting For MIDI Clock", "-"}},
    };
    for (const Case& c : cases) {
        const std::vector<StatusText> list = StatusViewDrawList(c.snapshot);
        const std::vector<StatusText> clock(list.begin() + 11, list.begin() + 16);
        EXPECT_EQ(clock, (std::vector<StatusText>{
                             {":::CLOCK:::", "", 10, Left, kBand},
                             {"Source: ", c.values[0], 11, Left, kBand},
                             {"Tempo: ", c.values[1], 12, Left, kBand},
                             {"State: ", c.values[2], 13, Left, kBand},
                             {"Position: ", c.values[3], 14, Left, kBand},
                         }));
        // The clock puts five entries before the key heading, which moves from entry 11 to 16 and
        // from row 11 to 17.
        EXPECT_EQ(StatusBandRows(c.snapshot), 16);
        EXPECT_EQ(list[16].label, ":::Keys That Are Turned On:::");
        EXPECT_EQ(list[16].row, 17);
        EXPECT_EQ(list[17].row, 19);  // key 60, the first key on
    }
    // A running state, a tempo and a pulse are set, yet mode 0 alone keeps the clock lines away.
    const StatusSnapshot free = ClockSnapshot(0, ClockState::Running, 120'000, 50);
    const std::vector<StatusText> list = StatusViewDrawList(free);
    EXPECT_EQ(list.size(), 14u);  // no clock line; the key heading and key 60 where they were
    EXPECT_EQ(list[11].row, 11);
    EXPECT_EQ(list[12].row, kFirstKeyRow);
    EXPECT_EQ(StatusBandRows(free), kBandRows);
}

}  // namespace
}  // namespace keytrig::test
