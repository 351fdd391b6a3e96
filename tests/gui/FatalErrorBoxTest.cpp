/*
 * Checks how a failed PortMidi call ends the process, with and without a message box. Each case
 * runs in a death-test child, which installs the handler, queues a timer to report and close the
 * box, and then makes the failing call. Whether "box:" reaches standard error tells if a box's
 * event loop ever ran.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <thread>

#include "keytrig/app/FatalErrorBox.h"
#include "keytrig/app/ScreenPresence.h"
#include "keytrig/midi/portmidi/PmChecks.h"

namespace keytrig::test {

using namespace app;

namespace {

// Reports the box's text on standard error and closes it, so the process can go on to end.
void ReportAndCloseTheBox() {
    // Must be queued before the failure, since the box blocks its caller and only its own event
    // loop can fire this timer.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        std::fprintf(stderr, "box: %s\n", box != nullptr ? qPrintable(box->text()) : "none");
        if (box != nullptr) {
            box->accept();
        }
    });
}

TEST(FatalErrorBoxDeathTest, AFailureOnTheUserInterfaceThreadShowsItsTextBeforeTheEnd) {
    // This style starts the test program afresh for the child, instead of going on in a fork of a
    // process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            OverrideBoxesCanBeSeen(true);
            InstallFatalErrorBox();
            ReportAndCloseTheBox();
            midi::CheckPm(midi::kPmInvalidDeviceId);
        },
        ::testing::ExitedWithCode(255), "box: PortMidi call failed...\n.*[Ii]nvalid device");
}

TEST(FatalErrorBoxDeathTest, AFailureOnAnotherThreadEndsTheProcessWithoutWaitingForTheBox) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The main thread sits in join and handles no events, so a failing thread that waited for it
    // to show a box would never end.
    EXPECT_EXIT(
        {
            InstallFatalErrorBox();
            ReportAndCloseTheBox();
            std::thread timer([] { midi::CheckPm(midi::kPmInvalidDeviceId); });
            timer.join();
        },
        ::testing::ExitedWithCode(255), ::testing::Not(::testing::HasSubstr("box:")));
}

// The offscreen platform the tests run on has no screen: a box there would wait for ever.
TEST(FatalErrorBoxDeathTest, AFailureWhereNoBoxCanBeSeenEndsTheProcessWithoutOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Even "box: none" would fail the match, so no event loop may run at all.
    EXPECT_EXIT(
        {
            InstallFatalErrorBox();
            ReportAndCloseTheBox();
            midi::CheckPm(midi::kPmInvalidDeviceId);
        },
        ::testing::ExitedWithCode(255), ::testing::Not(::testing::HasSubstr("box:")));
}

}  // namespace

}  // namespace keytrig::test
