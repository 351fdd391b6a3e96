#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DeathOutput.h"
#include "EngineFixture.h"
#include "RecordingDeviceMenu.h"
#include "RunningEngineFixture.h"
#include "Wait.h"
#include "keytrig/engine/devices/DeviceRescan.h"
#include "keytrig/engine/devices/EngineLifecycle.h"
#include "keytrig/midi/virtual/VirtualMidiBackend.h"
#include "keytrig/model/EngineState.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

using Device = VirtualMidiBackend::Device;
using Item = RecordingDeviceMenu::Item;

constexpr int Id(int device) {
    return kFirstDeviceCommand + device;
}

// The engine on the real timer with virtual devices that a rescan may find changed.
class DeviceRescanTest : public RunningEngineFixture {
  protected:
    // Key 1 plays every step, 10 ms apart, from In A to Out A.
    void PlayKey1() {
        StartKey1();
        ASSERT_TRUE(WaitFor([&] { return keySettings[1].tickCount > 50; }));
    }
};

TEST_F(DeviceRescanTest, TheChosenDevicesReopenAndPlayingKeysGoOn) {
    PlayKey1();
    const int32_t ticks = keySettings[1].tickCount;
    const int inOpens = backend->OpenCount(0);
    const int outOpens = backend->OpenCount(1);
    const RescanOutcome outcome = RescanDevices();
    EXPECT_FALSE(outcome.refused);
    EXPECT_EQ(outcome.lostInput, "");
    EXPECT_EQ(outcome.lostOutput, "");
    const std::vector<Item> expected = {
        {true, "In A", Id(0), true}, {false, "Out A", Id(1), true}, {true, "In B", Id(2)}};
    EXPECT_EQ(menu.items, expected);
    EXPECT_EQ(backend->OpenCount(0), inOpens + 1) << "the same streams open again";
    EXPECT_EQ(backend->OpenCount(1), outOpens + 1);
    EXPECT_EQ(engineActive, 1);
    EXPECT_EQ(keySettings[1].active, 1);
    EXPECT_GE(keySettings[1].tickCount, ticks) << "the counters are not reset";
    const std::size_t written = backend->WrittenCount(1);
    EXPECT_TRUE(WaitFor([&] { return backend->WrittenCount(1) > written + 10; }));
}

TEST_F(DeviceRescanTest, AGoneDeviceLeavesItsSideEmptyUntilARescanFindsItAgain) {
    PlayKey1();
    backend->ReplaceDevices({{"Out A", false}, {"In B", true}});
    const RescanOutcome lost = RescanDevices();
    EXPECT_EQ(lost.lostInput, "In A");
    EXPECT_EQ(lost.lostOutput, "");
    EXPECT_EQ(midiSetup.midiInDevice, -1);
    EXPECT_EQ(midiSetup.midiOutDevice, 0) << "Out A is device 0 now";
    EXPECT_EQ(menu.Checked(), std::vector<int>{Id(0)});
    EXPECT_EQ(LostDeviceName(true), "In A");
    EXPECT_EQ(LostDeviceName(false), "");
    EXPECT_TRUE(backend->IsOpen(0));
    EXPECT_FALSE(backend->IsOpen(1)) << "In B was never chosen";
    EXPECT_EQ(engineActive, 0);
    ASSERT_TRUE(LetTicksPass(20));
    EXPECT_EQ(backend->WrittenCount(0), 0u) << "nothing is sent while a side has no device";

    backend->ReplaceDevices({{"Out A", false}, {"In B", true}, {"In A", true}});
    const RescanOutcome found = RescanDevices();
    EXPECT_EQ(found.lostInput, "");
    EXPECT_EQ(midiSetup.midiInDevice, 2);
    EXPECT_EQ(LostDeviceName(true), "");
    EXPECT_EQ(engineActive, 1);
    EXPECT_EQ(keySettings[1].active, 1);
}

TEST_F(DeviceRescanTest, NewDevicesGetItemsByTheStartUpNumbering) {
    std::vector<Device> many = {{"Out A", false}};
    for (int d = 1; d < 34; ++d) {
        many.push_back({"New " + std::to_string(d), d % 2 == 1});
    }
    backend->ReplaceDevices(many);
    SelectDevice(Id(1));  // Out A before the rescan
    EXPECT_FALSE(RescanDevices().refused);
    ASSERT_EQ(menu.items.size(), 32u) << "devices 0..31 only";
    EXPECT_EQ(menu.items[0], (Item{false, "Out A", Id(0), true}));
    EXPECT_EQ(menu.items[1], (Item{true, "New 1", Id(1)}));
    EXPECT_EQ(menu.items[31], (Item{true, "New 31", kLastDeviceCommand}));
    EXPECT_EQ(midiSetup.midiOutDevice, 0);
}

TEST_F(DeviceRescanTest, OfTwoDevicesWithOneNameTheSameOccurrenceIsReopened) {
    backend->ReplaceDevices({{"Twin", true}, {"Twin", true}, {"Out", false}});
    RescanDevices();
    SelectDevice(Id(1));  // the second "Twin"
    SelectDevice(Id(2));
    backend->ReplaceDevices({{"Out", false}, {"Twin", true}, {"Other", true}, {"Twin", true}});
    RescanDevices();
    EXPECT_EQ(midiSetup.midiInDevice, 3);
    EXPECT_EQ(midiSetup.midiOutDevice, 0);

    backend->ReplaceDevices({{"Twin", true}, {"Out", false}});
    RescanDevices();
    EXPECT_EQ(midiSetup.midiInDevice, 0) << "the one left of the name";
    EXPECT_EQ(engineActive, 1);
}

TEST_F(DeviceRescanTest, IsRefusedWhileADialogHoldsTheEngineOrASelectionRuns) {
    SelectDevice(Id(0));
    SelectDevice(Id(1));
    backend->ReplaceDevices({{"Out A", false}});
    HoldEngine();
    EXPECT_TRUE(RescanDevices().refused);
    SelectDevice(Id(2));
    EXPECT_EQ(midiSetup.midiInDevice, 0) << "a selection is refused alike";
    EXPECT_EQ(engineActive, 0) << "the engine stays held";
    EXPECT_EQ(menu.items.size(), 3u);
    ReleaseEngine();
    EXPECT_EQ(engineActive, 1);

    RescanOutcome nested;
    menu.onCheck = [&] { nested = RescanDevices(); };
    SelectDevice(Id(2));
    EXPECT_TRUE(nested.refused);
    EXPECT_EQ(menu.items.size(), 3u);
}

struct ScanFailure {
    std::string name;
    VirtualMidiBackend::Call call;
    PmError error;
};

void PrintTo(const ScanFailure& c, std::ostream* out) {
    *out << c.name;
}

class RescanFailureTest : public DeviceRescanTest,
                          public ::testing::WithParamInterface<ScanFailure> {};

TEST_P(RescanFailureTest, EndsTheProgramWithPortMidisText) {
    const ScanFailure& c = GetParam();
    SelectDevice(Id(0));
    EXPECT_EXIT(
        {
            StdoutToStderr();
            backend->FailCall(c.call, c.error);
            RescanDevices();
        },
        ::testing::ExitedWithCode(255),
        Exactly(std::string("PortMidi call failed...\n") + Pm_GetErrorText(c.error) +
                "\ntype any key...\n"));
}

INSTANTIATE_TEST_SUITE_P(
    PortMidi, RescanFailureTest,
    ::testing::Values(ScanFailure{"Terminate", VirtualMidiBackend::Call::Terminate,
                                  pmInternalError},
                      ScanFailure{"Initialize", VirtualMidiBackend::Call::Initialize, pmHostError}),
    [](const auto& info) { return info.param.name; });

}  // namespace

}  // namespace keytrig::test
