/*
 * Checks how the program lists, chooses and loses JACK MIDI ports, against a JACK server started
 * for each test. The fixture starts the server, sets a factory that joins the virtual ports and a
 * JACK client into one port set, and takes everything down in reverse. The tests then trigger menu
 * commands or pass command line options and read the outcome from check marks, chosen names and
 * the engine's model. Port changes and a server shutdown arrive asynchronously, so those tests
 * pump Qt events while they wait.
 */
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <memory>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "JackPeer.h"
#include "JackServer.h"
#include "PipeWireJackFaults.h"
#include "Wait.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/app/StatusBarPanes.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/midi/jack/JackPorts.h"
#include "keytrig/midi/port/CombinedPorts.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;
using namespace app;

namespace {

// The program with a JACK server running beside its two virtual devices: the virtual ones
// keep their numbers 0 and 1, JACK's ports follow.
class JackMenuTest : public AppFixture {
  protected:
    // The port factory has to be in place before the base SetUp runs. A machine without JACK skips
    // the test, and a server that did not come up ends it before a client is made.
    void SetUp() override {
        if (const std::string reason = JackServer::MissingReason(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        server = std::make_unique<JackServer>();
        ASSERT_TRUE(server->Running()) << server->Problem();
        makePorts = [this](midi::VirtualPorts& virtualPorts) {
            // The combined ports are given a raw pointer to the JACK ports, so they are destroyed
            // first.
            ports.reset();
            jack.reset();  // the previous program's client goes first
            jack = std::make_unique<midi::JackPorts>();
            ports = std::make_unique<midi::CombinedPorts>(
                std::vector<midi::MidiPorts*>{&virtualPorts, jack.get()});
            return ports.get();
        };
        AppFixture::SetUp();
    }
    // Reverse of SetUp: the program ends while its ports still exist, then the combined ports, the
    // JACK client and at last the server go.
    void TearDown() override {
        AppFixture::TearDown();
        ports.reset();
        jack.reset();
        server.reset();
    }

    std::unique_ptr<JackServer> server;
    std::unique_ptr<midi::JackPorts> jack;
    std::unique_ptr<midi::CombinedPorts> ports;
};

// Finds the box by object name among the visible top-level windows and gives null while there is
// none, so WaitFor can poll it.
QMessageBox* DeviceLostBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "deviceLostBox" && widget->isVisible()) {
            return qobject_cast<QMessageBox*>(widget);
        }
    }
    return nullptr;
}

TEST_F(JackMenuTest, JackPortsAreItemsOfTheirOwnRangeThatChooseLikeDevices) {
    // What there is to choose: a missing ALSA sequencer is not what the status bar says first.
    EXPECT_EQ(frame->StatusPanes()->Message(), "Ready");
    // One command range numbers both directions: item 0 is an input here and item 1 an output.
    QAction* in = Action(kJackDeviceCommands.first + 0);
    QAction* out = Action(kJackDeviceCommands.first + 1);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(in->text(), "JACK: keytrig:midi_in");
    EXPECT_EQ(out->text(), "JACK: keytrig:midi_out");
    EXPECT_EQ(Action(kJackDeviceCommands.first + 2), nullptr) << "no other client has MIDI ports";

    Trigger(kJackDeviceCommands.first + 1);
    EXPECT_EQ(ChosenName(false), "JACK: keytrig:midi_out");
    EXPECT_EQ(Checked(kJackDeviceCommands), std::vector<int>{kJackDeviceCommands.first + 1});
    Trigger(kInItem);
    EXPECT_EQ(Live().engineActive, 1) << "a virtual input with the JACK output runs";

    Trigger(kOutItem);  // one check mark in the Midi Out menu, whichever kind
    EXPECT_TRUE(Checked(kJackDeviceCommands).empty());
    EXPECT_EQ(Checked(kDeviceCommands), (std::vector<int>{kInItem, kOutItem}));
}

TEST_F(JackMenuTest, AServerThatShutsDownIsShownInAMessageBox) {
    Trigger(kInItem);
    Trigger(kJackDeviceCommands.first + 1);
    server->Stop();
    // The box can only come up while Qt events are processed, so each poll runs them first.
    if (!WaitFor([] {
            QApplication::processEvents();
            return DeviceLostBox() != nullptr;
        })) {
        if (JackServer::OnPipeWire()) {
            GTEST_SKIP() << kPipeWireShutdownUnheard;
        }
        FAIL() << "no message box";
    }
    EXPECT_TRUE(DeviceLostBox()->text().startsWith("The JACK server has shut down"))
        << DeviceLostBox()->text().toStdString();
    DeviceLostBox()->close();
    ASSERT_TRUE(WaitFor([&] { return Live().engineActive == 0; }));
}

TEST_F(JackMenuTest, DeviceOptionsChooseJackPortsByTheMatcher) {
    struct Case {
        QStringList arguments;
        std::string in, out;
    };
    const Case cases[] = {
        {{"--in", "jack:keytrig:midi_in", "--out", "jack:midi_out"},
         "JACK: keytrig:midi_in",
         "JACK: keytrig:midi_out"},
        {{"--in=0", "--out=jack:keytrig"}, "Virtual In", "JACK: keytrig:midi_out"},
    };
    // Each case starts the program again with its own options. In the second, jack:keytrig fits
    // the names of both keytrig ports, and being given as --out it picks midi_out; the plain 0
    // picks the virtual input.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        ASSERT_TRUE(StartApp(c.arguments));
        EXPECT_EQ(ChosenName(true), c.in);
        EXPECT_EQ(ChosenName(false), c.out);
        EXPECT_EQ(Live().engineActive, 1);
    }
}

// Another client with more MIDI ports than the menus hold: the menus show the first 32
// JACK ports, and the chosen ones stay chosen and playing, listed or not, until JACK says
// they are gone.
TEST_F(JackMenuTest, MorePortsThanTheMenusShowLeaveTheChoiceAsItWas) {
    JackPeer peer("peer");
    ASSERT_TRUE(peer.Ok());
    const auto devicesListed = [&](std::size_t count) {
        return WaitFor([&] {
            QApplication::processEvents();
            return Engine().Devices().size() == count;
        });
    };
    // Two virtual devices and four JACK ports: two of keytrig and two of the peer.
    ASSERT_TRUE(devicesListed(2 + 4));
    Trigger(kJackDeviceCommands.first + 0);  // keytrig:midi_in
    Trigger(kJackDeviceCommands.first + 3);  // peer:in
    ASSERT_EQ(ChosenName(false), "JACK: peer:in");
    ASSERT_EQ(Live().engineActive, 1);

    jack_client_t* crowd = jack_client_open("crowd", JackNoStartServer, nullptr);
    ASSERT_NE(crowd, nullptr);
    ASSERT_EQ(jack_activate(crowd), 0);
    for (int p = 0; p < 40; ++p) {
        ASSERT_NE(jack_port_register(crowd, ("out_" + std::to_string(p)).c_str(),
                                     JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0),
                  nullptr);
    }
    ASSERT_TRUE(devicesListed(2 + 4 + 40));
    // Forty more ports make 44 JACK ports in the list, more than the 32 items, so the last item of
    // the range is in use.
    EXPECT_NE(Action(kJackDeviceCommands.last), nullptr) << "the menus show 32";
    EXPECT_EQ(ChosenName(true), "JACK: keytrig:midi_in");
    EXPECT_EQ(ChosenName(false), "JACK: peer:in");
    EXPECT_FALSE(Engine().DeviceLost()) << Engine().DeviceLostText();
    EXPECT_EQ(Engine().GoneDeviceName(false), "");
    EXPECT_EQ(Live().engineActive, 1);

    jack_client_close(crowd);
    ASSERT_TRUE(devicesListed(2 + 4));
    EXPECT_EQ(ChosenName(false), "JACK: peer:in");
    // With the crowd gone, the chosen ports stand at items 0 and 3, where they were chosen.
    EXPECT_EQ(Checked(kJackDeviceCommands),
              (std::vector<int>{kJackDeviceCommands.first, kJackDeviceCommands.first + 3}));
    EXPECT_EQ(Live().engineActive, 1);
}

}  // namespace

}  // namespace keytrig::test
