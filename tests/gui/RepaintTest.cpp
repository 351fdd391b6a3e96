#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTest>
#include <atomic>
#include <thread>

#include "AppFixture.h"
#include "Wait.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/app/RepaintRequest.h"
#include "keytrig/app/StatusBarPanes.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/ui/KeytrigView.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;
using namespace app;

namespace {

constexpr int kRequests = 10'000;

using RepaintTest = AppFixture;

TEST_F(RepaintTest, RequestsFromAnotherThreadNeverWaitAndMergeIntoFewPaints) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    EventCounter paints(frame->View(), QEvent::Paint);
    // The result is dropped on purpose: requests left from start-up would otherwise be counted
    // with the burst.
    TakeRepaintRequests();

    // The user-interface thread handles no event meanwhile: the requests must not wait.
    std::atomic<bool> done{false};
    std::thread blocked([&] {
        for (int i = 0; i < kRequests; ++i) {
            Engine().RequestRepaint();
        }
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }));
    blocked.join();
    EXPECT_EQ(TakeRepaintRequests(), 1) << "all of them merged into one";

    // Now while the window paints.
    done = false;
    std::thread painting([&] {
        for (int i = 0; i < kRequests; ++i) {
            Engine().RequestRepaint();
            // Yields at i = 0, 64, 128 and so on, giving the painting thread chances to run amid
            // the burst.
            if (i % 64 == 0) {
                std::this_thread::yield();
            }
        }
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10'000));
    painting.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }));
    EXPECT_LT(paints.count, kRequests / 10);
    EXPECT_LT(repaintRequests->count, kRequests / 10);
}

// JACK's shutdown callback reports a lost device from a thread of its own, where only what
// a signal handler may do is allowed: the report posts no Qt event (QEvent::MetaCall),
// and the window's thread shows the engine's text in a box and the message pane.
TEST_F(RepaintTest, ADeviceLostOnAnotherThreadIsShownOnTheWindowsThread) {
    Trigger(kInItem);
    Trigger(kOutItem);
    ASSERT_EQ(Live().engineActive, 1);
    QCoreApplication::sendPostedEvents();  // what the menu commands left
    EventCounter framePosts(frame, QEvent::MetaCall);
    EventCounter applicationPosts(qApp, QEvent::MetaCall);
    constexpr const char* kText = "The JACK server has shut down: Keytrig has stopped sending.";
    std::thread(&engine::Engine::OnDeviceLost, &Engine(), kText).join();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(framePosts.count + applicationPosts.count, 0) << "the report posted a Qt event";

    const auto shownBox = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "deviceLostBox" && widget->isVisible()) {
                return qobject_cast<QMessageBox*>(widget);
            }
        }
        return static_cast<QMessageBox*>(nullptr);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownBox() != nullptr; }));
    EXPECT_EQ(shownBox()->text(), kText);
    EXPECT_EQ(frame->StatusPanes()->Message(), kText);
    EXPECT_EQ(Live().engineActive, 0) << "nothing more is sent";
    shownBox()->close();
}

TEST(RepaintWithoutWindowTest, RequestsDoNothingWhileThereIsNoMainWindow) {
    SetRepaintTarget(nullptr);
    PostRepaintRequest();
    // Delivers whatever was posted now, so a request that reached the queue would be handled
    // inside this test.
    QCoreApplication::sendPostedEvents();
    SUCCEED();
}

}  // namespace

}  // namespace keytrig::test
