/*
 * Follows one note through the running program: menu commands choose the devices, a note-on goes
 * into the virtual input, its step is read back from the virtual output, and the status list is
 * checked before and after Panic. The stages build on each other, so their order matters.
 */
#include <gtest/gtest.h>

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
    // Entries 1 and 4 are the DEVICE lines of the MIDI IN and MIDI OUT columns.
    EXPECT_EQ(chosen[1].value, "Virtual In");
    EXPECT_EQ(chosen[4].value, "Virtual Out");

    const int paintsBefore = paints.count;
    ASSERT_TRUE(backend->Feed(0, midi::MakeMessage(0x90, 60, 100)));
    // A key's default part is its number modulo the part count: 60 % 11 is 5, hence "Part 5" in
    // the list below.
    const MidiList step = PlayedDefaultStep(60 % kPartCount);
    // Waits for at least the step's length; the comparison after it then fails on a wrong or
    // surplus message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend->WrittenCount(1) >= step.size(); }, 10'000));
    EXPECT_EQ(Sent(*backend), step);
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > paintsBefore; }))
        << "the tick asked for a repaint";
    const std::vector<StatusText> playing = StatusViewDrawList(TakeStatusSnapshot(Engine()));
    EXPECT_TRUE(Lists(playing, "Key Number  60  (Note C5)"));
    EXPECT_TRUE(Lists(playing, "   :::   Sending a Pattern That Plays Part 5 at 100 BPM"));

    const int paintsAtPanic = paints.count;
    Trigger(kPanicCommand);
    // Read with no wait, so the key must already be stopped when Trigger returns.
    EXPECT_EQ(Live().keySettings[60].active, 0);
    EXPECT_FALSE(
        Lists(StatusViewDrawList(TakeStatusSnapshot(Engine())), "Key Number  60  (Note C5)"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > paintsAtPanic; }));
}

}  // namespace

}  // namespace keytrig::test
