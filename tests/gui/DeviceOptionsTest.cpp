/*
 * Checks how the program picks its MIDI devices and channels: from the menus, from the settings
 * file, from the command line, and after a rescan. The tests on the fixture change the virtual
 * device list or the file, start the program again, and compare the menus, the stored names and
 * the engine's setup. Two plain tests read the file values and parse the arguments without a
 * program. Device numbers count inputs and outputs together, so a name can return under another
 * number, and -1 means no device.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <optional>
#include <string>
#include <utility>

#include "AppFixture.h"
#include "ModalWatcher.h"
#include "keytrig/app/CommandLine.h"
#include "keytrig/app/MainFrame.h"
#include "keytrig/app/ScreenPresence.h"
#include "keytrig/app/SettingsFileValues.h"
#include "keytrig/app/StatusBarPanes.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/devices/NoDevicesMessage.h"
#include "keytrig/model/MidiSetup.h"
#include "keytrig/resources/MenuResource.h"
#include "keytrig/ui/StatusSnapshot.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace resources;
using namespace ui;
using namespace app;

namespace {

using ::testing::HasSubstr;
using Ids = std::vector<int>;

constexpr int kItem0 = kDeviceCommands.first;
// Channels count from 1 and item ids from the group's first, so channel 5 is first + 4.
constexpr int InChannelItem(int channel) {
    return kMidiInChannelCommands.first + channel - 1;
}
constexpr int OutChannelItem(int channel) {
    return kMidiOutChannelCommands.first + channel - 1;
}

class DeviceOptionsTest : public AppFixture {
  protected:
    // The items of the Midi In (or Out) menu.
    QList<QAction*> MenuItems(bool input) const {
        return frame->menuBar()
            ->actions()[input ? kMidiInMenuPosition : kMidiOutMenuPosition]
            ->menu()
            ->actions();
    }
    // Their texts, separators as "-".
    QStringList MenuTexts(bool input) const {
        QStringList texts;
        for (const QAction* action : MenuItems(input)) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return texts;
    }
    void ChooseBothAndChannels(int inChannel, int outChannel) {
        Trigger(kInItem);
        Trigger(kOutItem);
        Trigger(InChannelItem(inChannel));
        Trigger(OutChannelItem(outChannel));
    }
};

TEST_F(DeviceOptionsTest, RescanListsTheNewDevicesAndSaysWhichChosenOneIsGone) {
    ChooseBothAndChannels(1, 1);
    ASSERT_EQ(Live().engineActive, 1);
    // The new list numbers Virtual Out 0, New In 1 and New Out 2. Virtual Out was device 1 and
    // must stay chosen under its new number; Virtual In has no match.
    backend->ReplaceDevices({{"Virtual Out", false}, {"New In", true}, {"New Out", false}});
    Trigger(kRescanDevicesCommand);

    EXPECT_EQ(MenuTexts(true), QStringList({"Channel", "-", "New In", "-", "Rescan Devices"}));
    EXPECT_EQ(MenuTexts(false),
              QStringList({"Channel", "-", "Virtual Out", "New Out", "-", "Rescan Devices"}));
    EXPECT_EQ(Checked(kDeviceCommands), Ids{kItem0}) << "Virtual Out, now device 0";
    EXPECT_EQ(Action(kItem0 + 1)->text(), "New In");
    EXPECT_EQ(Live().midiSetup.midiInDevice, -1);
    EXPECT_EQ(Live().engineActive, 0);
    EXPECT_EQ(frame->StatusPanes()->Message(),
              "Midi In device \"Virtual In\" not found after the rescan");
    EXPECT_EQ(TakeStatusSnapshot(Engine()).inDeviceText,
              "Virtual In Was Not Found After The Rescan");
    EXPECT_EQ(TakeStatusSnapshot(Engine()).outDeviceText, "Virtual Out");

    Trigger(kItem0 + 1);  // New In
    EXPECT_EQ(Live().engineActive, 1);
    EXPECT_EQ(frame->StatusPanes()->Message(), "Rescan: 1 input, 2 outputs")
        << "the lost device gave way to the rescan's result, still in its time";
    EXPECT_EQ(TakeStatusSnapshot(Engine()).inDeviceText, "New In");
}

TEST_F(DeviceOptionsTest, AnEmptyDeviceMenuSaysWhyItIsEmpty) {
    backend->ReplaceDevices({});
    Trigger(kRescanDevicesCommand);
    for (const bool input : {true, false}) {
        const QList<QAction*> items = MenuItems(input);
        ASSERT_EQ(items.size(), 5);
        EXPECT_FALSE(items[2]->isEnabled());
        // The text names the missing sequencer exactly when this machine has none, so the test
        // holds on both kinds of machine.
        EXPECT_EQ(items[2]->text().contains("No ALSA Sequencer"), !AlsaSequencerPresent());
        EXPECT_EQ(items[2]->statusTip().toStdString(), NoDevicesMessage());
    }
    backend->ReplaceDevices({{"Back", true}});
    Trigger(kRescanDevicesCommand);
    EXPECT_EQ(MenuTexts(true), QStringList({"Channel", "-", "Back", "-", "Rescan Devices"}));
}

TEST_F(DeviceOptionsTest, TheNextStartOpensTheRememberedDevicesAndChannels) {
    ChooseBothAndChannels(5, 10);
    ASSERT_TRUE(StartApp());
    EXPECT_EQ(Live().midiSetup.midiInDevice, 0);
    EXPECT_EQ(Live().midiSetup.midiOutDevice, 1);
    EXPECT_EQ(Live().midiSetup.midiInChannel, 5);
    // Note-on status 0x90 plus channel 10 counted from 0, which is 9: 0x99.
    EXPECT_EQ(Live().midiSetup.outNoteOnStatus, 0x99);
    EXPECT_EQ(Checked(kMidiInChannelCommands), Ids{InChannelItem(5)});
    EXPECT_EQ(Checked(kDeviceCommands), (Ids{kInItem, kOutItem}));
    EXPECT_EQ(Live().engineActive, 1);

    // Virtual Out is now device 2 instead of 1, and no input bears the remembered name. The input
    // stays empty rather than going to Other In, the device now at number 0.
    startDevices = {{"Other In", true}, {"Spare Out", false}, {"Virtual Out", false}};
    ASSERT_TRUE(StartApp());
    EXPECT_EQ(Live().midiSetup.midiInDevice, -1) << "no device of that name";
    EXPECT_EQ(Live().midiSetup.midiOutDevice, 2) << "found by name, under another number";
    EXPECT_EQ(Live().midiSetup.midiOutChannel, 10);
    EXPECT_EQ(Live().engineActive, 0);

    // The option sets aside the remembered channels as well as the devices: the input channel is 1
    // again, not 5.
    ASSERT_TRUE(StartApp({"--no-devices"}));
    EXPECT_EQ(Live().midiSetup.midiOutDevice, -1);
    EXPECT_EQ(Live().midiSetup.midiInChannel, 1);
    EXPECT_EQ(Checked(kMidiInChannelCommands), Ids{InChannelItem(1)});

    // Virtual In opens again although two starts went by without it: a start that cannot find a
    // device, or is told to open none, leaves the stored name alone.
    startDevices = {{"Virtual In", true}, {"Virtual Out", false}};
    ASSERT_TRUE(StartApp());
    EXPECT_EQ(Live().midiSetup.midiInDevice, 0) << "--no-devices kept what was remembered";
}

// The name as the settings store gives it back, as bytes.
QByteArray StoredDeviceName(const char* key) {
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, kSettingsOrganization,
                          kSettingsApplication);
    const QVariant value = store.value(QStringLiteral("Devices/") + key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                   : value.toString().toUtf8();
}

// A name of other bytes than UTF-8, written into the settings file by hand, outlives every
// later save of the settings, and opens the device of that name.
TEST_F(DeviceOptionsTest, ARememberedNameThatIsNotUtf8KeepsItsBytes) {
    // The byte 0xE9 followed by a space is no valid UTF-8, so a reading that decodes the name
    // would lose it.
    const QByteArray cafe("Caf\xe9 In");
    // The program is ended first, so that it cannot save its own settings over the file written
    // here.
    StopApp();
    const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                   kSettingsOrganization, kSettingsApplication)
                             .fileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("[Devices]\nMidiIn=" + cafe + "\nMidiOut=Virtual Out\n");
    written.close();

    ASSERT_TRUE(StartApp({"--no-devices"}));
    // No input is chosen in this run, so the saves have to carry over the stored name of a device
    // that the program did not open.
    Trigger(OutChannelItem(5));  // each of these saves the settings
    Trigger(kOutItem);
    Trigger(kSendChangedOnlyCommand);
    EXPECT_EQ(StoredDeviceName("MidiIn"), cafe) << "no device of that name";
    EXPECT_EQ(StoredDeviceName("MidiOut"), "Virtual Out");

    startDevices = {{cafe.toStdString(), true}, {"Virtual Out", false}};
    ASSERT_TRUE(StartApp());
    EXPECT_EQ(Live().midiSetup.midiInDevice, 0) << "found by its name";
    // The menu text shows U+FFFD for the byte that cannot be decoded; it is for display, and the
    // name kept is still the bytes.
    EXPECT_EQ(Action(kItem0)->text(), QString::fromUtf8("Caf\uFFFD In"));
    Trigger(kItem0);  // chosen again: the same device
    Trigger(InChannelItem(2));
    EXPECT_EQ(StoredDeviceName("MidiIn"), cafe);

    startDevices = {{"Other In", true}, {"Virtual Out", false}};
    ASSERT_TRUE(StartApp());
    Trigger(kItem0);
    EXPECT_EQ(StoredDeviceName("MidiIn"), "Other In") << "another choice replaces it";
}

// A value the file holds as another type than a string, here a list that says it holds
// four billion entries, is no name: it is never decoded (Qt's reading would try to make the
// list), and the start goes on with no device remembered for that side.
TEST_F(DeviceOptionsTest, ARememberedDeviceOfAnotherTypeIsNoneAndIsNeverDecoded) {
    StopApp();
    const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                   kSettingsOrganization, kSettingsApplication)
                             .fileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    // The doubled backslashes put the escapes into the file as text. The output's device and
    // channel stand in the same section and must still be read.
    written.write(
        "[Devices]\nMidiIn=@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)\n"
        "MidiOut=Virtual Out\nMidiOutChannel=7\n");
    written.close();
    ASSERT_TRUE(StartApp());
    EXPECT_EQ(Live().midiSetup.midiInDevice, -1);
    EXPECT_EQ(Live().midiSetup.midiOutDevice, 1);
    EXPECT_EQ(Live().midiSetup.midiOutChannel, 7);
}

// Values as Qt writes them, read back as bytes.
TEST(SettingsFileValuesTest, ReadsQtsFormOfEachValueAsItsBytes) {
    // Keys before the first section and those in [General] are asked for without a prefix. The
    // unquoted Plain loses the spaces at its end, while Quoted keeps the one inside its quotes.
    const SettingsFileValues values(
        "top=1\n[General]\nalso=2\n[Devices]\n"
        "Plain=Virtual In  \n"
        "Quoted=\"Caf\xc3\xa9 ;=,\\\"\\\\ end \"\n"
        "Bytes=\"@ByteArray(Caf\\xe9 \\xff\\x1x,y)\"\n"
        "HandWritten=Caf\xe9 In\n"
        "Escaped=a\\tb\\x263\\101\n"
        "At=@@home\n"
        "List=a, b\n"
        "Other=@Rect(1 2 3 4)\n"
        "Channel=16\nNotANumber=16a\nHuge=99999999999\n"
        "Twice=first\nTwice=second\n");
    // In Escaped, \x263 takes as many hex digits as follow, so it is U+0263, in UTF-8 the bytes C9
    // A3, and octal \101 is A. In the byte array, \x1x ends at the second x: byte 01, then x. A
    // comma outside quotes makes a list, which is no single value, and of two equal keys the last
    // wins. The expected text for Escaped is split into two literals because the A would otherwise
    // be read as a hex digit of \xa3.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"top", "1"},
        {"also", "2"},
        {"Devices/Plain", "Virtual In"},
        {"Devices/Quoted", "Caf\xc3\xa9 ;=,\"\\ end "},
        {"Devices/Bytes", std::string("Caf\xe9 \xff\x01x,y")},
        {"Devices/HandWritten", "Caf\xe9 In"},
        {"Devices/Escaped",
         "a\tb\xc9\xa3"
         "A"},
        {"Devices/At", "@home"},
        {"Devices/List", std::nullopt},
        {"Devices/Other", std::nullopt},
        {"Devices/Missing", std::nullopt},
        {"Devices/Twice", "second"},
    };
    for (const auto& [key, bytes] : cases) {
        EXPECT_EQ(values.Bytes(key), bytes) << key;
    }
    EXPECT_EQ(values.Integer("Devices/Channel"), 16);
    // The whole text has to be a number that fits an int: 16a has a letter left over, and
    // 99999999999 is above 2147483647.
    EXPECT_EQ(values.Integer("Devices/NotANumber"), std::nullopt);
    EXPECT_EQ(values.Integer("Devices/Huge"), std::nullopt);
}

TEST_F(DeviceOptionsTest, OptionsChooseDevicesAndChannelsAndWinOverTheRememberedOnes) {
    startDevices = {{"Virtual In", true}, {"Virtual Out", false}, {"Second Out", false}};
    ASSERT_TRUE(StartApp());
    ChooseBothAndChannels(2, 3);
    struct Case {
        QStringList arguments;
        int in, out, inChannel, outChannel;
    };
    // The text second finds Second Out by a part of its name, whatever the case of its letters,
    // and 2 finds the same device by number. With --no-devices the remembered choices are dropped
    // and the other options still count: input 0 and output channel 9 as given, no output, input
    // channel 1.
    const Case cases[] = {
        {{}, 0, 1, 2, 3},
        {{"--out", "second"}, 0, 2, 2, 3},
        {{"--out=2", "--in-channel", "16"}, 0, 2, 16, 3},
        {{"--no-devices", "--in", "0", "--out-channel=9"}, 0, -1, 1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        ASSERT_TRUE(StartApp(c.arguments));
        EXPECT_EQ(Live().midiSetup.midiInDevice, c.in);
        EXPECT_EQ(Live().midiSetup.midiOutDevice, c.out);
        EXPECT_EQ(Live().midiSetup.midiInChannel, c.inChannel);
        EXPECT_EQ(Live().midiSetup.midiOutChannel, c.outChannel);
    }
}

// The message goes to standard error, and into a box only where one can be seen.
TEST_F(DeviceOptionsTest, AnOptionThatNamesNoSingleDeviceEndsTheStartWithExitCodeTwo) {
    startDevices = {{"Virtual In", true}, {"Virtual Out", false}, {"Second Out", false}};
    // The name out is refused since it fits both Virtual Out and Second Out; 0 is a device, but of
    // the wrong direction.
    const std::pair<QStringList, std::string> cases[] = {
        {{"--in", "Nope"}, "--in: no input device's name contains \"Nope\""},
        {{"--out", "out"}, "--out: \"out\" names more than one output device"},
        {{"--out", "0"}, "--out: device 0 \"Virtual In\" is an input, not an output"},
        {{"--in", "7"}, "--in: there is no MIDI device 7"},
    };
    for (const bool boxesSeen : {true, false}) {
        OverrideBoxesCanBeSeen(boxesSeen);
        for (const auto& [arguments, says] : cases) {
            SCOPED_TRACE(arguments.join(' ').toStdString() + (boxesSeen ? ", a screen" : ""));
            ModalWatcher watcher;
            ::testing::internal::CaptureStderr();
            EXPECT_FALSE(StartApp(arguments));
            EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(says));
            // The application object outlives its failed start, so its exit code and its engine
            // can still be read.
            EXPECT_EQ(app->ExitCode(), 2);
            EXPECT_EQ(frame, nullptr) << "no window";
            ASSERT_EQ(watcher.seen.size(), boxesSeen ? 1u : 0u);
            if (boxesSeen) {
                EXPECT_EQ(watcher.seen[0].icon, QMessageBox::Warning);
                EXPECT_THAT(watcher.seen[0].text.toStdString(), HasSubstr(says));
            }
            EXPECT_EQ(Live().midiSetup.inputOpen + Live().midiSetup.outputOpen, 0)
                << "the engine has stopped";
        }
    }
    // The override lives outside the fixture, so it is taken back for the tests that follow.
    OverrideBoxesCanBeSeen(std::nullopt);
}

TEST(DeviceCommandLineTest, ParsesTheDeviceOptions) {
    // Channel 0 stands for an option not given, since real channels run from 1 to 16. For the
    // devices, the optional tells an absent option from the empty value of --in=.
    struct Case {
        QStringList arguments;
        std::optional<QString> in, out;
        int inChannel, outChannel;
        bool noDevices;
        QString error;  // a part of it; empty: accepted
    };
    const Case cases[] = {
        {{"--in", "USB", "--out=2", "x.preset"}, "USB", "2", 0, 0, false, {}},
        {{"--in-channel", "1", "--out-channel=16", "--no-devices"}, {}, {}, 1, 16, true, {}},
        {{"--in="}, "", {}, 0, 0, false, {}},
        {{"--", "--in"}, {}, {}, 0, 0, false, {}},  // a file named "--in"
        {{"--in-channel", "17"}, {}, {}, 0, 0, false, "--in-channel takes a channel 1 to 16"},
        {{"--out-channel=x"}, {}, {}, 0, 0, false, "not \"x\""},
        {{"x.preset", "--out"}, {}, {}, 0, 0, false, "--out needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLineInfo info = ParseCommandLine(c.arguments);
        if (!c.error.isEmpty()) {
            EXPECT_EQ(info.action, CommandLineInfo::Action::Invalid);
            EXPECT_THAT(info.error.toStdString(), HasSubstr(c.error.toStdString()));
            continue;
        }
        EXPECT_NE(info.action, CommandLineInfo::Action::Invalid) << info.error.toStdString();
        EXPECT_EQ(info.inDevice, c.in);
        EXPECT_EQ(info.outDevice, c.out);
        EXPECT_EQ(info.inChannel, c.inChannel);
        EXPECT_EQ(info.outChannel, c.outChannel);
        EXPECT_EQ(info.noDevices, c.noDevices);
    }
}

}  // namespace

}  // namespace keytrig::test
