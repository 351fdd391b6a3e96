/*
 * Checks that repaint requests made on another thread return without waiting and collapse into few
 * paints. The first burst runs while this thread handles no events, the second while it does; the
 * fixture's request counter and a paint counter on the view measure the result.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <thread>

#include "AppFixture.h"
#include "Wait.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/app/RepaintRequest.h"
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
