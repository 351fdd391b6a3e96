/*
 * Plays notes into a virtual MIDI input and follows them through the running engine to the virtual
 * output and the window. Each test first picks both devices by menu command. The engine then works
 * in its own time, so tests wait for a key to turn active or for bytes to be written before they
 * check, while panic's effect is read straight after the command. What the window lists is judged
 * from a fresh snapshot's draw list, not from pixels.
 */
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "AppFixture.h"
#include "ExpectedSteps.h"
#include "MidiBytes.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/ui/KeytrigView.h"
#include "keytrig/ui/StatusSnapshot.h"
#include "keytrig/ui/StatusViewLayout.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;
using namespace app;

namespace {

using RoadOfOneNoteTest = AppFixture;

// Compares the whole label and ignores value, row and column. A playing key gives two entries, its
// key text and the part and tempo text, so each is looked up separately.
bool Lists(const std::vector<StatusText>& list, const std::string& label) {
    return std::any_of(list.begin(), list.end(),
                       [&](const StatusText& text) { return text.label == label; });
}

MidiList Sent(const midi::VirtualPorts& backend) {
    return MessagesOf(backend.Written(1));
}

TEST_F(RoadOfOneNoteTest, ANoteOnPlaysItsStepIsListedAndPanicStopsIt) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    EventCounter paints(frame->View(), QEvent::Paint);

    Trigger(kInItem);
    Trigger(kOutItem);
    ASSERT_EQ(Live().engineActive, 1);
    EXPECT_EQ(Checked(kDeviceCommands), (std::vector<int>{kInItem, kOutItem}));
    const std::vector<StatusText> chosen = StatusViewDrawList(TakeStatusSnapshot(Engine()));
    EXPECT_EQ(chosen[1].value, "Virtual In");
    EXPECT_EQ(chosen[4].value, "Virtual Out");

    // Read before the note is fed, so that paints already counted cannot pass for the one the tick
    // asks for.
    const int paintsBefore = paints.count;
    ASSERT_TRUE(backend->Feed(0, midi::MakeMessage(0x90, 60, 100)));
    const MidiList step = PlayedDefaultStep(60 % kPartCount);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend->WrittenCount(1) >= step.size(); }, 10'000));
    EXPECT_EQ(Sent(*backend), step);
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > paintsBefore; }))
        << "the tick asked for a repaint";
    const std::vector<StatusText> playing = StatusViewDrawList(TakeStatusSnapshot(Engine()));
    EXPECT_TRUE(Lists(playing, "Key Number  60  (Note C5)"));
    EXPECT_TRUE(Lists(playing, "   :::   Sending a Pattern That Plays Part 5 at 100 BPM"));

    const int paintsAtPanic = paints.count;
    Trigger(kPanicCommand);
    EXPECT_EQ(Live().keySettings[60].active, 0);
    EXPECT_FALSE(
        Lists(StatusViewDrawList(TakeStatusSnapshot(Engine())), "Key Number  60  (Note C5)"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > paintsAtPanic; }));
}

TEST_F(RoadOfOneNoteTest, F12IsPanic) {
    Trigger(kInItem);
    Trigger(kOutItem);
    ASSERT_TRUE(backend->Feed(0, midi::MakeMessage(0x90, 60, 100)));
    // Without this wait the last check could pass on a key that had not started yet, even if F12
    // did nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Live().keySettings[60].active == 1; }, 10'000));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QTest::keyClick(frame, Qt::Key_F12);
    EXPECT_EQ(Live().keySettings[60].active, 0);
}

// Every key that plays is listed: the view grows with the list, and the window scrolls to
// the rows below its edge.
TEST_F(RoadOfOneNoteTest, TheListScrollsToEveryPlayingKey) {
    Trigger(kInItem);
    Trigger(kOutItem);
    frame->resize(500, 300);
    constexpr int kHeld = 40;
    for (int key = 0; key < kHeld; ++key) {
        // Gives keys 80 to 119, all different, so the count of active keys can reach 40; a
        // repeated key would leave the wait below to time out.
        ASSERT_TRUE(backend->Feed(0, midi::MakeMessage(0x90, 80 + key % 48, 100)));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::count_if(std::begin(Live().keySettings), std::end(Live().keySettings),
                                 [](const KeySetting& k) { return k.active == 1; }) == kHeld;
        },
        10'000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Rows count from 0: with the first key on row 13, 40 keys end on row 52 and need 53 line
        // heights.
        const int lastRow = kFirstKeyRow + kHeld - 1;
        return frame->View()->height() >= (lastRow + 1) * frame->View()->fontMetrics().height();
    })) << "the view is as tall as its list";
    auto* scroll = qobject_cast<QScrollArea*>(frame->centralWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0) << "the key texts are wider";
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // The view's lowest pixel row in the viewport's coordinates, which depend on the scroll
    // position, so it is mapped after scrolling to the end.
    const QPoint bottom =
        frame->View()->mapTo(scroll->viewport(), QPoint(0, frame->View()->height() - 1));
    EXPECT_TRUE(scroll->viewport()->rect().contains(bottom)) << "the last row comes into view";
}

}  // namespace

}  // namespace keytrig::test
