#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <memory>

#include "AppFixture.h"
#include "DeviceCommands.h"
#include "DeviceLoss.h"
#include "EngineState.h"
#include "JackMidiBackend.h"
#include "JackServer.h"
#include "MidiSetup.h"
#include "PipeWireJackFaults.h"
#include "Wait.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;
using namespace app;

namespace {

// The program with a JACK server running beside its two virtual devices.
class JackMenuTest : public AppFixture {
  protected:
    void SetUp() override {
        if (const std::string reason = JackServer::MissingReason(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        server = std::make_unique<JackServer>();
        ASSERT_TRUE(server->Running()) << server->Problem();
        wrapBackend = [this](VirtualMidiBackend& ports) {
            jack = std::make_unique<JackMidiBackend>(ports);
            return jack.get();
        };
        AppFixture::SetUp();
    }
    void TearDown() override {
        AppFixture::TearDown();
        jack.reset();
        server.reset();
        ClearDeviceLost();
    }

    std::unique_ptr<JackServer> server;
    std::unique_ptr<JackMidiBackend> jack;
};

QMessageBox* DeviceLostBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "deviceLostBox" && widget->isVisible()) {
            return qobject_cast<QMessageBox*>(widget);
        }
    }
    return nullptr;
}

TEST_F(JackMenuTest, JackPortsAreItemsOfTheirOwnRangeThatChooseLikeDevices) {
    QAction* in = Action(kFirstJackCommand + 0);
    QAction* out = Action(kFirstJackCommand + 1);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(in->text(), "JACK: keytrig:midi_in");
    EXPECT_EQ(out->text(), "JACK: keytrig:midi_out");
    EXPECT_EQ(Action(kFirstJackCommand + 2), nullptr) << "no other client has MIDI ports";

    Trigger(kFirstJackCommand + 1);
    EXPECT_EQ(midiSetup.midiOutDevice, kFirstJackDevice + 1);
    EXPECT_EQ(Checked(kJackDeviceCommands), std::vector<int>{kFirstJackCommand + 1});
    Trigger(kInItem);
    EXPECT_EQ(engineActive, 1) << "a virtual input with the JACK output runs";

    Trigger(kOutItem);  // one check mark in the Midi Out menu, whichever kind
    EXPECT_TRUE(Checked(kJackDeviceCommands).empty());
    EXPECT_EQ(Checked(kDeviceCommands), (std::vector<int>{kInItem, kOutItem}));
}

TEST_F(JackMenuTest, AServerThatShutsDownIsShownInAMessageBox) {
    Trigger(kInItem);
    Trigger(kFirstJackCommand + 1);
    server->Stop();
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
    ASSERT_TRUE(WaitFor([] { return engineActive == 0; }));
}

TEST_F(JackMenuTest, DeviceOptionsChooseJackPortsByTheMatcher) {
    struct Case {
        QStringList arguments;
        int in, out;
    };
    const Case cases[] = {
        {{"--in", "jack:keytrig:midi_in", "--out", "jack:midi_out"},
         kFirstJackDevice,
         kFirstJackDevice + 1},
        {{"--in=0", "--out=jack:keytrig"}, 0, kFirstJackDevice + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        ASSERT_TRUE(StartApp(c.arguments));
        EXPECT_EQ(midiSetup.midiInDevice, c.in);
        EXPECT_EQ(midiSetup.midiOutDevice, c.out);
        EXPECT_EQ(engineActive, 1);
    }
}

}  // namespace

}  // namespace keytrig::test
