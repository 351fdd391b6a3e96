/*
 * Checks that windows open inside the free area of their screen and can be made smaller. One
 * function holds the geometry rules; the first test applies it to the main window and tool windows
 * directly, and to modal dialogs from a watcher's handler, while they are open. The second test
 * places an editor beside a main window, with sizes in proportion to the screen.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "ModalWatcher.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/resources/CommandIds.h"
#include "keytrig/ui/ScreenFit.h"
#include "keytrig/ui/WireLoadWindow.h"
#include "keytrig/ui/editor/PatternEditor.h"

namespace keytrig::test {

using namespace resources;
using namespace ui;
using namespace app;

namespace {

// Run on the test screen as it is, and again by gui.WindowSizesAtScaleTwo at a scale of 2 on
// a screen of 1,600 x 1,000 pixels (800 x 500 at that scale).
using WindowSizesTest = AppFixture;

void ExpectFitsAndShrinks(const QWidget* window, const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    const QRect room = window->screen()->availableGeometry();
    EXPECT_TRUE(room.contains(window->frameGeometry()))
        << window->frameGeometry().width() << " x " << window->frameGeometry().height() << " at "
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " on "
        << room.width() << " x " << room.height();
    // The layout's hint counts even when no minimum was set: 0 x 0 with a hint of 300 x 200 gives
    // 300 x 200.
    const QSize smallest = window->minimumSize().expandedTo(window->minimumSizeHint());
    EXPECT_LT(smallest.width(), room.width());
    EXPECT_LT(smallest.height(), room.height());
    // Passing half the room in one direction is enough: on 800 x 500, a window of 500 x 200 must
    // shrink both ways, while one of 300 x 200 may have a fixed size.
    if (window->width() > room.width() / 2 || window->height() > room.height() / 2) {
        EXPECT_TRUE(smallest.width() < window->width() && smallest.height() < window->height())
            << "a large window can be made smaller than it opened: " << smallest.width() << " x "
            << smallest.height();
    }
}

TEST_F(WindowSizesTest, EveryWindowOpensWithinItsScreenAndCanBeMadeSmaller) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    ExpectFitsAndShrinks(frame, "main window");
    const auto* bar = frame->menuBar();
    const QWidget* corner = bar->cornerWidget();
    ASSERT_NE(corner, nullptr);
    EXPECT_TRUE(corner->isVisible());
    EXPECT_TRUE(bar->rect().contains(corner->geometry())) << "Panic is never behind \"»\"";

    Trigger(kPatternEditorCommand);
    ExpectFitsAndShrinks(app->PatternEditor(), "Pattern Editor");
    for (const QLabel* label : app->PatternEditor()->findChildren<QLabel*>()) {
        // The ampersand marks the shortcut letter and isn't drawn, so it would add width that the
        // label doesn't need.
        const QString text = QString(label->text()).remove('&');
        EXPECT_GE(label->width(), QFontMetricsF(label->font()).horizontalAdvance(text))
            << "\"" << text.toStdString() << "\" is cut";
    }
    app->PatternEditor()->CopyWholeKey();
    Trigger(kWireLoadCommand);
    ExpectFitsAndShrinks(frame->WireLoadWindow(), "Wire Load");

    std::vector<std::string> seen;
    ModalWatcher watcher([&](QWidget* modal) {
        seen.push_back(modal->windowTitle().toStdString());
        ExpectFitsAndShrinks(modal, seen.back());
        return false;
    });
    // Trigger returns only after the dialog has closed, so the titles come in the order of the
    // commands.
    for (const int command :
         {kKeySettingsCommand, kSetAllCommand, kRandomGeneratorCommand, kAppAboutCommand}) {
        Trigger(command);
    }
    app->PatternEditor()->EditAction("Paste Key To Keys...")->trigger();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"Key Settings", "Set All Key's Values", "Random Generator",
                                        "About Keytrig", "Paste Key To Keys"}));
}

TEST(PlaceBesideTest, TheEditorGoesWhereTheScreenHasRoomElseOverTheMainWindow) {
    QWidget main;
    const QRect room = main.screen()->availableGeometry();
    main.setGeometry(room.left() + 10, room.top() + 10, room.width() / 4, room.height() / 4);
    const QRect other = main.frameGeometry();
    struct Case {
        const char* name;
        QSize wanted;
        bool beside;  // else over the main window at the screen's corner
    };
    // With 800 x 500 free, the main window takes 200 x 125 at (10, 10). 400 x 250 fits to its
    // right; 720 x 333 is too wide for the 590 left there but fits below; 1600 x 1000 must be cut
    // to fit at all.
    const Case cases[] = {
        {"right", {room.width() / 2, room.height() / 2}, true},
        {"below, its whole width", {room.width() * 9 / 10, room.height() * 2 / 3}, true},
        {"nowhere", {room.width() * 2, room.height() * 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget editor;
        PlaceBeside(editor, main, c.wanted);
        const QRect placed(editor.pos(), editor.size());
        EXPECT_TRUE(room.contains(placed));
        EXPECT_EQ(!placed.intersects(other), c.beside);
        if (c.beside) {
            // Only the width is held to the request; the height may be less.
            EXPECT_EQ(placed.width(), c.wanted.width()) << "every step across";
        }
    }
}

}  // namespace

}  // namespace keytrig::test
