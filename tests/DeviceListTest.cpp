/*
 * Checks how MIDI devices are listed, chosen by text and found again by name, and what is said
 * when there are none. The tests hand small lists of DeviceInfo to free functions, so no engine
 * runs here. The lookups return pointers into the list they were given, which is why results are
 * compared by address and the list has to outlive a match. JACK ports share that list with
 * PortMidi's devices and are told apart by their backend; much of the tables pins down where the
 * two kinds of name may meet.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keytrig/engine/devices/DeviceList.h"
#include "keytrig/engine/devices/NoDevicesMessage.h"
#include "keytrig/midi/virtual/VirtualPorts.h"

namespace keytrig::test {

using namespace engine;
using midi::DeviceInfo;

namespace {

constexpr midi::PortBackend kJack = midi::PortBackend::Jack;

TEST(DeviceListTest, ListsEveryDeviceWithItsNumberDirectionAndPlainName) {
    std::vector<midi::VirtualPorts::Device> many;
    // Device 1 is the only output, and its name holds a control character and a byte that is not
    // UTF-8. The others are inputs named after their number.
    for (int d = 0; d < 34; ++d) {
        many.push_back({d == 1 ? std::string("Out\x01 \xff") : "Dev " + std::to_string(d), d != 1});
    }
    midi::VirtualPorts backend(many);
    const std::vector<DeviceInfo> devices = backend.Devices();
    ASSERT_EQ(devices.size(), 34u) << "also those beyond the menus' 32";
    // The number is padded to two places and the direction to a common width, so the names line up
    // in a column.
    EXPECT_EQ(FormatDeviceLine(devices[0]), " 0  in   Dev 0");
    // The control character vanishes while the space after it stays, and the stray \xff becomes
    // the three bytes of U+FFFD.
    EXPECT_EQ(FormatDeviceLine(devices[1]), " 1  out  Out \xef\xbf\xbd");
    EXPECT_EQ(FormatDeviceLine(devices[33]), "33  in   Dev 33");
    // The line is made from the DeviceInfo alone; number 34 is in no list here.
    EXPECT_EQ(FormatDeviceLine({34, false, "system:midi_playback_1", kJack}),
              "34  out  jack:system:midi_playback_1")
        << "as a choice names it";
}

TEST(DeviceListTest, ChoosesByNumberOrUniquePartOfAName) {
    // JACK ports are numbered after PortMidi's devices, and chosen by those numbers too.
    const std::vector<DeviceInfo> devices = {
        {0, true, "USB MIDI"},
        {1, false, "USB MIDI"},
        {2, true, "USB MIDI 2"},
        {3, true, "Keyboard A"},
        {4, true, "Keyboard B"},
        {40, true, "Far Away"},
        {5, false, "Synth Out"},
        {7, true, "keytrig:midi_in", kJack, true},
        {8, false, "keytrig:midi_out", kJack, true},
        {9, false, "system:midi_playback_1", kJack},
    };
    struct Case {
        std::string choice;
        bool input;
        int device;         // the chosen one's place in `devices`; -1: refused
        std::string error;  // a part of the refusal
    };
    // Digits select by id, not by place in the list: "6" is refused although place 6 is filled,
    // because the device there has id 5. Names match in any case and only among devices of the
    // wanted direction, so the output "USB MIDI" does not make "usb midi" ambiguous for an input.
    const Case cases[] = {
        {"3", true, 3, ""},
        {"1", false, 1, ""},
        {"usb midi", true, 0, ""},  // the whole name wins over "USB MIDI 2"
        {"midi 2", true, 2, ""},
        {"synth", false, 6, ""},
        {"keyboard", true, -1,
         "names more than one input device: 3 \"Keyboard A\", 4 \"Keyboard B\""},
        {"Synth", true, -1, "no input device's name contains \"Synth\""},
        {"1", true, -1, "device 1 \"USB MIDI\" is an output, not an input"},
        {"9", true, -1, "device 9 \"system:midi_playback_1\" is an output, not an input"},
        {"6", true, -1, "there is no MIDI device 6"},
        {"40", true, -1, "device 40 \"Far Away\" cannot be chosen: only devices 0 to 31"},
        {"far", true, -1, "device 40 \"Far Away\" cannot be chosen"},
        {"", true, -1, "no input device's name contains \"\""},
        {"jack:keytrig:midi_out", false, 8, ""},
        {"JACK:playback", false, 9, ""},
        {"jack:keytrig", true, 7, ""},
        {"jack:keytrig:midi_in", false, -1, "no output JACK port's name contains"},
        {"jack:Synth", false, -1, "no output JACK port's name contains \"Synth\""},
        {"jack:", true, -1, "\"jack:\" names no JACK port"},
        {"keytrig", true, -1, "no input device's name contains"},  // only with "jack:"
        {"7", true, 7, ""},
        {"9", false, 9, ""},
    };
    for (const Case& c : cases) {
        const DeviceMatch chosen = MatchDevice(c.choice, c.input, devices);
        if (c.device >= 0) {
            ASSERT_TRUE(chosen) << c.choice << ": " << chosen.error;
            // Places 0 and 1 share a name, so only the address tells which of them was taken.
            EXPECT_EQ(chosen.device, &devices[c.device]) << c.choice;
        } else {
            ASSERT_FALSE(chosen) << c.choice;
            // Searching for an empty text would succeed in any message, so a refused row has to
            // give a part of its refusal.
            EXPECT_NE(chosen.error.find(c.error), std::string::npos) << chosen.error;
        }
    }
}

TEST(DeviceListTest, FindsADeviceByItsWholeNameAndItsOccurrenceAmongTwins) {
    const std::vector<DeviceInfo> devices = {
        {0, false, "Twin"},  {1, true, "Twin"},      {2, true, "Twin"},
        {3, true, "Twin 2"}, {40, true, "Far Away"},
    };
    // The occurrence counts from 0 among devices of the same name and direction. Device 0 is an
    // output, so the first input "Twin" is at place 1.
    EXPECT_EQ(FindDeviceByName("Twin", true, 0, devices), &devices[1]);
    EXPECT_EQ(FindDeviceByName("Twin", true, 1, devices), &devices[2]);
    EXPECT_EQ(FindDeviceByName("Twin", true, 5, devices), &devices[2]) << "fewer twins: the last";
    EXPECT_EQ(FindDeviceByName("Twin", false, 0, devices), &devices[0]);
    EXPECT_EQ(FindDeviceByName("twin", true, 0, devices), nullptr) << "whole names, exactly";
    EXPECT_EQ(FindDeviceByName("Far Away", true, 0, devices), nullptr) << "not in the menus";
    // JACK ports go by their item names, which PortMidi's devices never match.
    const std::vector<DeviceInfo> withJack = {
        {0, true, "keytrig:midi_in"},
        {1, true, "keytrig:midi_in", kJack, true},
        {2, false, "keytrig:midi_out", kJack, true},
    };
    // Both inputs have the same bare name; the "JACK: " in front decides between them.
    EXPECT_EQ(FindDeviceByName("JACK: keytrig:midi_in", true, 0, withJack), &withJack[1]);
    EXPECT_EQ(FindDeviceByName("keytrig:midi_in", true, 0, withJack), &withJack[0]);
    EXPECT_EQ(FindDeviceByName("JACK: keytrig:midi_out", false, 0, withJack), &withJack[2]);
    EXPECT_EQ(FindDeviceByName("JACK: keytrig:midi_out", true, 0, withJack), nullptr);
    // This is the way back from the lookup: devices[2] is the second input "Twin" and counts as 1,
    // and looking up "Twin" with 1 above gave devices[2].
    EXPECT_EQ(NameOccurrence(devices[2], devices), 1);
    EXPECT_EQ(NameOccurrence(devices[0], devices), 0) << "the output is no twin of the inputs";
}

// A second instance's client is "keytrig-01": "jack:keytrig:..." names its own ports all the
// same, the first instance's stay reachable by their full names, and devices marks its own.
TEST(DeviceListTest, KeytrigsOwnJackPortsAnswerToKeytrigWhateverTheClientIsCalled) {
    const std::vector<DeviceInfo> devices = {
        {0, true, "keytrig-01:midi_in", kJack, true},
        {1, false, "keytrig-01:midi_out", kJack, true},
        {2, true, "keytrig:midi_out", kJack},  // the first instance's output feeds us
        {3, false, "keytrig:midi_in", kJack},
    };
    // The same text can mean different instances by direction: "jack:keytrig:midi_in" as an input
    // is our own port, device 0, but as an output it is device 3, the first instance's port of
    // exactly that name.
    const struct {
        const char* choice;
        bool input;
        int device;
    } cases[] = {
        {"jack:keytrig:midi_in", true, 0},  {"jack:keytrig:midi_out", false, 1},
        {"jack:KEYTRIG:MIDI_IN", true, 0},  {"jack:keytrig-01:midi_in", true, 0},
        {"jack:keytrig:midi_out", true, 2}, {"jack:keytrig:midi_in", false, 3},
    };
    for (const auto& c : cases) {
        const DeviceMatch chosen = MatchDevice(c.choice, c.input, devices);
        ASSERT_TRUE(chosen) << c.choice << ": " << chosen.error;
        EXPECT_EQ(chosen.device->id, c.device) << c.choice << (c.input ? " in" : " out");
    }
    EXPECT_EQ(FormatDeviceLine(devices[0]),
              " 0  in   jack:keytrig-01:midi_in  (this program's own port)");
    // The name alone does not make a port our own: without the flag in DeviceInfo the line gets no
    // suffix.
    EXPECT_EQ(FormatDeviceLine(devices[2]), " 2  in   jack:keytrig:midi_out");
}

// A JACK choice while a server that runs refused us says so, not that no port matched.
TEST(DeviceListTest, AJackChoiceNamesTheServersRefusal) {
    const std::vector<DeviceInfo> devices = {{0, true, "Keyboard"}};
    const std::string refused = "the JACK server could not be joined: it gave the client up";
    // The list has no JACK port, so the search must fail; the fourth argument then takes the place
    // of the usual text about names that do not match.
    const DeviceMatch chosen = MatchDevice("jack:synth", true, devices, refused);
    EXPECT_FALSE(chosen);
    EXPECT_EQ(chosen.error, refused);
    EXPECT_TRUE(MatchDevice("Keyboard", true, devices, refused)) << "other devices unaffected";
}

// Above a list of JACK ports the note speaks of the ALSA side only, never of no devices.
TEST(NoDevicesMessageTest, DeviceListNoteIsTrueOfTheListBelowIt) {
    using midi::DeviceInfo;
    using midi::PortBackend;
    const std::vector<DeviceInfo> jackOnly = {
        {0, true, "keytrig:midi_in", PortBackend::Jack, true},
        {1, false, "keytrig:midi_out", PortBackend::Jack, true}};
    const std::vector<DeviceInfo> withAlsa = {{0, true, "Keyboard", PortBackend::PortMidi},
                                              jackOnly[0]};
    // The sequencer is a path that is looked for on disk: "/" exists, so it stands for a sequencer
    // that is there, and "/nonexistent/seq" for one that is not.
    struct Case {
        const std::vector<DeviceInfo>* devices;
        const char* sequencer;
        std::string note;
    };
    const std::vector<DeviceInfo> none;
    // One PortMidi device is enough to leave the note empty, even when the sequencer's path is
    // missing. With JACK ports only, the path decides whether the advice on the kernel module
    // follows.
    const Case cases[] = {
        {&none, "/", NoDevicesMessage("/")},
        {&withAlsa, "/nonexistent/seq", ""},
        {&jackOnly, "/", "no ALSA MIDI devices, only JACK ports"},
        {&jackOnly, "/nonexistent/seq",
         "no ALSA MIDI devices, only JACK ports: the ALSA sequencer is not there (no "
         "/nonexistent/seq); load its kernel module with \"modprobe snd-seq\" or give this "
         "system its sound devices"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceListNote(*c.devices, c.sequencer), c.note);
    }
}

TEST(NoDevicesMessageTest, SaysWhenTheAlsaSequencerIsMissing) {
    EXPECT_EQ(NoDevicesMessage("/"), "PortMidi reports no MIDI devices");
    const std::string missing = NoDevicesMessage("/nonexistent/seq");
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix and leaves the rest of the message open.
    EXPECT_EQ(missing.rfind("PortMidi reports no MIDI devices: the ALSA sequencer is not there "
                            "(no /nonexistent/seq)",
                            0),
              0u)
        << missing;
}

}  // namespace

}  // namespace keytrig::test
