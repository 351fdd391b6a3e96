/*
 * Runs the engine on virtual devices whose list can be swapped, and checks what a rescan makes of
 * the chosen input and output. The usual path is to choose devices, give the backend a new list,
 * call Rescan, and then compare its outcome, the numbers in midiSetup and the backend's streams. A
 * choice is carried over by name and occurrence, so a device may return under another number or be
 * reported lost. A lost side stops the engine until a later rescan finds the device again.
 */
#include <gtest/gtest.h>
#include <portmidi.h>

#include <memory>
#include <string>
#include <vector>

#include "DeathOutput.h"
#include "RunningEngineFixture.h"
#include "Wait.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/devices/DeviceList.h"
#include "keytrig/midi/virtual/VirtualPorts.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

using Device = midi::VirtualPorts::Device;
using Names = std::vector<std::string>;

// The engine on the real timer with virtual devices that a rescan may find changed.
class DeviceRescanTest : public RunningEngineFixture {
  protected:
    // Key 1 plays every step, 10 ms apart, from In A to Out A.
    void PlayKey1() {
        StartKey1();
        // Waiting for more than 50 ticks makes sure the key is well under way, not just pressed,
        // when a test goes on.
        ASSERT_TRUE(WaitFor([&] { return keySettings[1].tickCount > 50; }));
    }
};

TEST_F(DeviceRescanTest, TheChosenDevicesReopenAndPlayingKeysGoOn) {
    PlayKey1();
    // The timer runs on during the rescan, so the check below can ask only for at least this
    // count, not for an exact one.
    const int32_t ticks = keySettings[1].tickCount;
    const int inOpens = backend->OpenCount(0);
    const int outOpens = backend->OpenCount(1);
    const RescanOutcome outcome = engine->Rescan();
    EXPECT_FALSE(outcome.refused);
    EXPECT_EQ(outcome.lostInput, "");
    EXPECT_EQ(outcome.lostOutput, "");
    EXPECT_EQ(Listed(true), (Names{"In A", "In B"}));
    EXPECT_EQ(Listed(false), Names{"Out A"});
    EXPECT_EQ(Chosen(true), "In A");
    EXPECT_EQ(Chosen(false), "Out A");
    EXPECT_EQ(midiSetup.midiInDevice, 0);
    EXPECT_EQ(midiSetup.midiOutDevice, 1);
    EXPECT_EQ(backend->OpenCount(0), inOpens + 1) << "the same streams open again";
    EXPECT_EQ(backend->OpenCount(1), outOpens + 1);
    EXPECT_EQ(engineActive, 1);
    EXPECT_EQ(keySettings[1].active, 1);
    EXPECT_GE(keySettings[1].tickCount, ticks) << "the counters are not reset";
    // Counted from a fresh mark, because messages sent before the rescan would prove nothing about
    // the stream that was opened again.
    const std::size_t written = backend->WrittenCount(1);
    EXPECT_TRUE(WaitFor([&] { return backend->WrittenCount(1) > written + 10; }));
}

TEST_F(DeviceRescanTest, AGoneDeviceLeavesItsSideEmptyUntilARescanFindsItAgain) {
    PlayKey1();
    // Out A moves from number 1 to 0, which was In A's number. A choice kept by number would now
    // point at the wrong device.
    backend->ReplaceDevices({{"Out A", false}, {"In B", true}});
    const RescanOutcome lost = engine->Rescan();
    EXPECT_EQ(lost.lostInput, "In A");
    EXPECT_EQ(lost.lostOutput, "");
    EXPECT_EQ(midiSetup.midiInDevice, -1);
    EXPECT_EQ(midiSetup.midiOutDevice, 0) << "Out A is device 0 now";
    EXPECT_EQ(Chosen(true), "");
    EXPECT_EQ(Chosen(false), "Out A");
    // The name stays with the engine after the outcome is returned, and the rescan further down
    // chooses In A again without a new selection.
    EXPECT_EQ(engine->LostDeviceName(true), "In A");
    EXPECT_EQ(engine->LostDeviceName(false), "");
    EXPECT_TRUE(backend->IsOpen(0));
    EXPECT_FALSE(backend->IsOpen(1)) << "In B was never chosen";
    EXPECT_EQ(engineActive, 0);
    // Timer passes have to go by first, or the count of 0 below could mean only that there was no
    // time to send.
    ASSERT_TRUE(LetTicksPass(20));
    EXPECT_EQ(backend->WrittenCount(0), 0u) << "nothing is sent while a side has no device";

    // In A comes back at another place, number 2, and is found there by its name.
    backend->ReplaceDevices({{"Out A", false}, {"In B", true}, {"In A", true}});
    const RescanOutcome found = engine->Rescan();
    EXPECT_EQ(found.lostInput, "");
    EXPECT_EQ(midiSetup.midiInDevice, 2);
    EXPECT_EQ(engine->LostDeviceName(true), "");
    EXPECT_EQ(Chosen(true), "In A");
    EXPECT_EQ(engineActive, 1);
    // The key was playing when its input went away, and it still counts as playing now.
    EXPECT_EQ(keySettings[1].active, 1);
}

TEST_F(DeviceRescanTest, NewDevicesAreNumberedAsAtStartUp) {
    std::vector<Device> many = {{"Out A", false}};
    // Odd numbers are inputs and Out A sits at 0, so in the loop below a device's number alone
    // gives its expected direction.
    for (int d = 1; d < 34; ++d) {
        many.push_back({"New " + std::to_string(d), d % 2 == 1});
    }
    backend->ReplaceDevices(many);
    // The new list is seen only at the next rescan, so 1 still means Out A here.
    Select(1);  // Out A before the rescan
    EXPECT_FALSE(engine->Rescan().refused);
    const std::vector<midi::DeviceInfo>& devices = engine->Devices();
    ASSERT_EQ(devices.size(), 34u);
    for (int d = 0; d < 34; ++d) {
        EXPECT_EQ(devices[d].id, d);
        EXPECT_EQ(devices[d].input, d % 2 == 1);
    }
    EXPECT_EQ(ItemName(devices[1]), "New 1");
    EXPECT_EQ(ItemName(devices[31]), "New 31");
    EXPECT_EQ(Chosen(false), "Out A");
    EXPECT_EQ(midiSetup.midiOutDevice, 0);
}

// Only devices 0..31 have a command in the window's menus, so a rescan does not choose
// one beyond them even by its name.
TEST_F(DeviceRescanTest, AChosenDeviceMovedBeyondTheThirtySecondPlaceIsLost) {
    Select(1);  // Out A
    std::vector<Device> many;
    // These outputs take numbers 0 to 31 and push Out A to 32, the first number that cannot be
    // chosen.
    for (int d = 0; d < 32; ++d) {
        many.push_back({"New " + std::to_string(d), false});
    }
    many.push_back({"Out A", false});
    backend->ReplaceDevices(many);
    const RescanOutcome outcome = engine->Rescan();
    EXPECT_EQ(outcome.lostOutput, "Out A");
    EXPECT_EQ(midiSetup.midiOutDevice, -1);
    EXPECT_EQ(engine->LostDeviceName(false), "Out A");
}

TEST_F(DeviceRescanTest, OfTwoDevicesWithOneNameTheSameOccurrenceIsReopened) {
    backend->ReplaceDevices({{"Twin", true}, {"Twin", true}, {"Out", false}});
    // The engine has to read the new list first; until then Select would go by the fixture's
    // devices.
    engine->Rescan();
    Select(1);  // the second "Twin"
    Select(2);
    // The second "Twin" moves from number 1 to 3 with another input in between. Neither its number
    // nor its place among the inputs leads to it, only its count among the twins.
    backend->ReplaceDevices({{"Out", false}, {"Twin", true}, {"Other", true}, {"Twin", true}});
    engine->Rescan();
    EXPECT_EQ(midiSetup.midiInDevice, 3);
    EXPECT_EQ(midiSetup.midiOutDevice, 0);

    // The remembered occurrence is the second, but one "Twin" remains; it is taken rather than
    // reporting a loss.
    backend->ReplaceDevices({{"Twin", true}, {"Out", false}});
    engine->Rescan();
    EXPECT_EQ(midiSetup.midiInDevice, 0) << "the one left of the name";
    EXPECT_EQ(engineActive, 1);
}

TEST_F(DeviceRescanTest, IsRefusedWhileADialogHoldsTheEngineOrASelectionRuns) {
    Select(0);
    Select(1);
    // Swapped before the hold, so that a rescan which was not refused would show: the engine's
    // list would shrink from 3 devices to 1.
    backend->ReplaceDevices({{"Out A", false}});
    engine->Hold();
    EXPECT_TRUE(engine->Rescan().refused);
    // In the list the engine still has, 2 is In B, a valid input, so only the hold can keep the
    // choice at 0.
    Select(2);
    EXPECT_EQ(midiSetup.midiInDevice, 0) << "a selection is refused alike";
    EXPECT_EQ(engineActive, 0) << "the engine stays held";
    EXPECT_EQ(engine->Devices().size(), 3u);
    engine->Release();
    EXPECT_EQ(engineActive, 1);

    // A rescan asked for while the device list is being read anew (from DevicesChanged).
    RescanOutcome nested;
    // The callback runs inside the outer rescan, so the inner call arrives while the first is
    // under way. It must come back refused, and the outer one must still finish.
    callbacks.onDevicesChanged = [&] { nested = engine->Rescan(); };
    EXPECT_FALSE(engine->Rescan().refused);
    EXPECT_TRUE(nested.refused);
    EXPECT_EQ(engine->Devices().size(), 1u);
    EXPECT_EQ(Chosen(false), "Out A");
}

// A backend call made during a rescan and the error it is set to return; the name becomes the end
// of the test's name.
struct ScanFailure {
    std::string name;
    midi::VirtualPorts::Call call;
    PmError error;
};

// gtest finds this function through the argument's namespace and prints the name for a failing
// case instead of the raw bytes.
void PrintTo(const ScanFailure& c, std::ostream* out) {
    *out << c.name;
}

class RescanFailureTest : public DeviceRescanTest,
                          public ::testing::WithParamInterface<ScanFailure> {};

TEST_P(RescanFailureTest, EndsTheProgramWithPortMidisText) {
    const ScanFailure& c = GetParam();
    Select(0);
    // The block runs in a child process, so neither the injected failure nor the exit reaches this
    // one. gtest compares only what the child writes to stderr, which is why the redirection comes
    // first.
    EXPECT_EXIT(
        {
            StdoutToStderr();
            backend->FailCall(c.call, c.error);
            engine->Rescan();
        },
        ::testing::ExitedWithCode(255), Exactly(PortMidiFailure(c.error)));
}

// A rescan ends PortMidi and starts it again, and either half can fail.
INSTANTIATE_TEST_SUITE_P(
    PortMidi, RescanFailureTest,
    ::testing::Values(ScanFailure{"Terminate", midi::VirtualPorts::Call::Terminate,
                                  pmInternalError},
                      ScanFailure{"Initialize", midi::VirtualPorts::Call::Initialize, pmHostError}),
    [](const auto& info) { return info.param.name; });

}  // namespace

}  // namespace keytrig::test
