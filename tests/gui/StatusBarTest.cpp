/*
 * Checks what the status bar tells the user: the engine clock, menu prompts, timed notices and
 * lock keys. The message pane falls back to "Ready" when no prompt or notice applies, so many
 * tests first choose a device, which ends the notice about a missing sequencer, and then look for
 * "Ready" before or after the step they test. The rules for notices and line breaking are also
 * tested without a window, with times and widths passed in. The lock key tests depend on the
 * platform and skip themselves elsewhere.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include "AppFixture.h"
#include "keytrig/app/LockKeyState.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/app/StatusBarPanes.h"
#include "keytrig/app/StatusNotices.h"
#include "keytrig/app/WrappedLabel.h"
#include "keytrig/engine/devices/NoDevicesMessage.h"
#include "keytrig/resources/CommandIds.h"
#include "keytrig/resources/StringResource.h"

#if defined(KEYTRIG_HAVE_XKB)
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <QtGui/qguiapplication_platform.h>
#endif

namespace keytrig::test {

using namespace engine;
using namespace resources;
using namespace app;

namespace {

using StatusBarTest = AppFixture;

// Relies on the action having its menu as QObject parent; for any other parent the cast gives
// null.
QMenu* MenuOf(QAction* action) {
    return qobject_cast<QMenu*>(action->parent());
}

// The engine clock started with the frame; its pane says what priority it got.
TEST_F(StatusBarTest, ShowsWhatTheEngineTimerRunsOn) {
    const StatusBarPanes& panes = *frame->StatusPanes();
    EXPECT_TRUE(panes.EngineTimerText().startsWith("engine clock, "))
        << panes.EngineTimerText().toStdString();
    frame->OnCommand(kDeviceCommands.first + 0);
    EXPECT_TRUE(panes.EngineTimerText().startsWith("engine clock, "));
}

TEST_F(StatusBarTest, HighlightedItemsShowTheFirstLineOfTheirPromptAndReadyReturns) {
    StatusBarPanes& panes = *frame->StatusPanes();
    frame->OnCommand(kDeviceCommands.first + 0);  // no ALSA sequencer hint any more
    EXPECT_EQ(panes.Message(), "Ready");

    QMenu* file = MenuOf(Action(kFileNewCommand));
    file->popup(frame->mapToGlobal(QPoint(0, 0)));
    // The menu must really be open: hide() does nothing to a hidden widget, and the last check is
    // about what closing the menu brings back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }));
    const struct {
        int id;
        const char* prompt;
    } items[] = {
        {kFileNewCommand, "Create new key settings"},
        {kFileSaveAsCommand, "Save the active key settings with a new name"},
        {kRecentFileCommands.first, "Open this document"},
        {kAppExitCommand, "Quit the application"},
        {kAppAboutCommand, "Display program information and version number"},
        {kMidiInChannelCommands.first, ""},
    };
    // The channel item comes last and has no prompt, so it leaves the pane empty. "Ready" after
    // the menu closes is therefore newly set, not left over.
    for (const auto& item : items) {
        QAction* action = Action(item.id);
        action->hover();
        EXPECT_EQ(panes.Message(), item.prompt) << item.id;
    }
    file->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return panes.Message() == "Ready"; }));
}

// The newest notice in force stands in for "Ready", each for its time.
TEST(StatusNoticesTest, TheNewestNoticeInForceShows) {
    StatusNotices notices;
    EXPECT_EQ(notices.Current(0), "");
    // The last two arguments are the time of posting and how long the notice holds; 0 means until
    // it is cleared, as the check at 1'000'000 shows. The panic notice posted at 100 for 5'000
    // still shows at 5'099 and is gone at 5'100.
    notices.Post(NoticeKind::NoAlsaSequencer, "no sequencer", 0, 0);
    notices.Post(NoticeKind::Panic, "Panic: 2 keys stopped", 100, 5'000);
    const struct {
        int64_t now;
        const char* shown;
    } cases[] = {{100, "Panic: 2 keys stopped"},
                 {5'099, "Panic: 2 keys stopped"},
                 {5'100, "no sequencer"},
                 {1'000'000, "no sequencer"}};
    for (const auto& c : cases) {
        EXPECT_EQ(notices.Current(c.now), c.shown) << c.now;
    }
    // Posting Panic again also makes it the newest, so at 400 it hides the device notice from 200.
    // It ends at 5'300, which leaves "lost", newer than the sequencer notice, to show at 6'000.
    notices.Post(NoticeKind::DeviceLost, "lost", 200, 0);
    notices.Post(NoticeKind::Panic, "Panic: 0 keys stopped", 300, 5'000);
    EXPECT_EQ(notices.Current(400), "Panic: 0 keys stopped") << "a new post replaces its kind";
    EXPECT_EQ(notices.Current(6'000), "lost");
    notices.Clear(NoticeKind::DeviceLost);
    notices.Clear(NoticeKind::NoAlsaSequencer);
    EXPECT_EQ(notices.Current(6'000), "");
}

// Panic says how many keys it stopped; a missing ALSA sequencer is said after start-up
// until a device is chosen, in a menu or by the start itself.
TEST_F(StatusBarTest, PanicAndTheMissingSequencerAreTold) {
    StatusBarPanes& panes = *frame->StatusPanes();
    // Runs only on a machine without the sequencer. The first choice goes the way a start-up
    // option would; the notice is then posted again so that the menu commands below have one to
    // remove too.
    if (!AlsaSequencerPresent()) {
        EXPECT_EQ(panes.Message().toStdString(), NoSequencerNotice());
        frame->SelectDeviceAtStartUp(Engine().Devices().at(1));
        EXPECT_EQ(panes.Message(), "Ready");
        panes.PostNotice(NoticeKind::NoAlsaSequencer, QString::fromStdString(NoSequencerNotice()));
    }
    frame->OnCommand(kDeviceCommands.first + 0);
    frame->OnCommand(kDeviceCommands.first + 1);
    EXPECT_EQ(panes.Message(), "Ready");
    for (const int key : {60, 61}) {
        ASSERT_TRUE(backend->Feed(0, midi::MakeMessage(0x90, key, 100)));
    }
    // Key 61 is fed last, so the wait for it stands for both keys. Panic sent earlier could find
    // fewer than two keys to stop and report another number.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Live().keySettings[61].active == 1; }));
    frame->OnCommand(kPanicCommand);
    EXPECT_EQ(panes.Message(), "Panic: 2 keys stopped");
}

// The message a lost JACK server leaves, in a window narrower than it: every word shown.
TEST_F(StatusBarTest, ALongMessageTakesMoreLinesInsteadOfBeingCut) {
    const QString text = QStringLiteral(
        "The JACK server has shut down (jack_client_thread zombified): Keytrig has stopped "
        "sending. Choose the devices again once it runs.");
    frame->resize(600, 300);
    frame->StatusPanes()->PostNotice(NoticeKind::DeviceLost, text);
    // Lets the pending resize and layout events run, so that the text read below is already broken
    // for the narrow window.
    QCoreApplication::processEvents();
    const auto* pane = frame->statusBar()->findChild<WrappedLabel*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(frame->StatusPanes()->Message(), text);
    // The pane's own text holds the line breaks, while Message() still returns the notice
    // unbroken. Joining the lines with spaces must give the notice back, which shows that each
    // break replaced one space and no word was lost.
    const QStringList lines = pane->text().split('\n');
    EXPECT_GT(lines.size(), 1);
    EXPECT_EQ(lines.join(' '), text);
    for (const QString& line : lines) {
        EXPECT_LE(pane->fontMetrics().horizontalAdvance(line), pane->contentsRect().width())
            << line.toStdString();
    }
    // The bar's new height comes from a later layout pass, so it is waited for rather than read at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return pane->height() >= lines.size() * pane->fontMetrics().height();
    })) << "the bar grows to show them";
}

// Widths are measured in the application's font, so the cases hold for whichever font is
// installed. A line exactly as wide as the limit still fits: "word word" stays whole at its own
// width. "wordwordword" is not split at the width of "word", but what follows it starts a new
// line.
TEST(WrapToWidthTest, BreaksBetweenWordsAndKeepsAWordTooWideOnALineOfItsOwn) {
    const QFontMetrics metrics(QApplication::font());
    const int word = metrics.horizontalAdvance("word");
    const int wordAndWord = metrics.horizontalAdvance("word word");
    EXPECT_EQ(WrapToWidth("word word word", metrics, wordAndWord), "word word\nword");
    EXPECT_EQ(WrapToWidth("word word", metrics, word), "word\nword");
    EXPECT_EQ(WrapToWidth("wordwordword word", metrics, word), "wordwordword\nword");
    EXPECT_EQ(WrapToWidth("Ready", metrics, 1000), "Ready");
}

// The program's own commands, Rescan and each sent parameter, have a prompt each.
TEST_F(StatusBarTest, RescanAndEverySentParameterHaveAPrompt) {
    EXPECT_FALSE(CommandPrompt(kRescanDevicesCommand).empty());
    for (int id = kSendParameterCommands.first; id <= kSendParameterCommands.last; ++id) {
        EXPECT_TRUE(CommandPrompt(id).starts_with("Send each step's")) << id;
    }
}

TEST_F(StatusBarTest, LockPanesStayBlankWhereThePlatformCannotTell) {
    if (QGuiApplication::platformName() != "offscreen") {
        GTEST_SKIP() << "offscreen only";
    }
    // No value means the state cannot be read, which is different from a lock that is off, though
    // the panes show both as blank.
    EXPECT_FALSE(ReadLockKeys().has_value());
    for (int pane = 1; pane <= 3; ++pane) {
        EXPECT_EQ(frame->StatusPanes()->IndicatorText(pane), "");
    }
}

#if defined(KEYTRIG_HAVE_XKB)
// Runs on X11 (under Xvfb): the panes follow the server's lock indicators.
TEST_F(StatusBarTest, CapsAndNumLockOnX11ShowTheirPanes) {
    if (QGuiApplication::platformName() != "xcb") {
        GTEST_SKIP() << "needs X11";
    }
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    // Num Lock has no fixed modifier bit in X11, so it is looked up in the server's keymap; Caps
    // Lock has LockMask.
    const unsigned numLock = XkbKeysymToModifiers(display, XK_Num_Lock);
    // `mods` names the locks to change and `values` their new state, so a bit in `mods` alone
    // switches that lock off. XSync waits until the server has handled the request; without it
    // UpdateIndicators could read the old state.
    const auto lock = [&](unsigned mods, unsigned values) {
        XkbLockModifiers(display, XkbUseCoreKbd, mods, values);
        XSync(display, False);
        frame->StatusPanes()->UpdateIndicators();
    };
    // Both bits are in the mask, so Num Lock is forced off whatever state the server was in.
    lock(LockMask | numLock, LockMask);
    EXPECT_EQ(frame->StatusPanes()->IndicatorText(1), "CAP");
    EXPECT_EQ(frame->StatusPanes()->IndicatorText(2), "");
    lock(LockMask | numLock, numLock);
    EXPECT_EQ(frame->StatusPanes()->IndicatorText(1), "");
    EXPECT_EQ(frame->StatusPanes()->IndicatorText(2), "NUM");
    // Also leaves both locks off on the server, whose state outlives this test.
    lock(LockMask | numLock, 0);
    EXPECT_EQ(frame->StatusPanes()->IndicatorText(2), "");
    EXPECT_EQ(frame->StatusPanes()->IndicatorText(3), "");
}
#endif

}  // namespace

}  // namespace keytrig::test
