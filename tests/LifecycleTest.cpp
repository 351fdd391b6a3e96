#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeathOutput.h"
#include "EngineFixture.h"
#include "ExpectedSteps.h"
#include "RecordingDeviceMenu.h"
#include "RunningEngineFixture.h"
#include "Wait.h"
#include "keytrig/clock/EngineTimer.h"
#include "keytrig/clock/PortTime.h"
#include "keytrig/engine/devices/EngineLifecycle.h"
#include "keytrig/engine/tick/Sequencer.h"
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

constexpr int kInA = kFirstDeviceCommand + 0;
constexpr int kOutA = kFirstDeviceCommand + 1;
constexpr int kInB = kFirstDeviceCommand + 2;

// The engine on its real timer, with three virtual devices.
class LifecycleTest : public RunningEngineFixture {
  protected:
    void PlayKey1() {
        StartKey1();
        ASSERT_TRUE(WaitFor([&] { return backend->WrittenCount(1) >= 200; }));
    }
    std::size_t Written() const { return backend->WrittenCount(1); }
};

TEST_F(LifecycleTest, StartListsEveryDeviceByNumberAndOpensNone) {
    const std::vector<Item> expected = {
        {true, "In A", kInA}, {false, "Out A", kOutA}, {true, "In B", kInB}};
    EXPECT_EQ(menu.items, expected);
    EXPECT_EQ(engineActive, 0);
    EXPECT_EQ(SelectedDeviceName(true), "");
    EXPECT_EQ(keySettings[1].part, 1) << "defaults are in place";
}

TEST_F(LifecycleTest, WithNoDeviceHoldAndReleaseLeaveTheEngineIdleAndStopClosesNothing) {
    HoldEngine();
    ReleaseEngine();
    EXPECT_EQ(engineActive, 0);
    Stop();
    EXPECT_EQ(backend->OpenCount(0) + backend->OpenCount(1) + backend->OpenCount(2), 0);
}

TEST_F(LifecycleTest, OutputAloneOpensButTheEngineStaysIdle) {
    SelectDevice(kOutA);
    EXPECT_TRUE(backend->IsOpen(1));
    EXPECT_EQ(engineActive, 0);
    EXPECT_EQ(menu.Checked(), std::vector<int>{kOutA});
    ASSERT_TRUE(LetTicksPass(20));
    EXPECT_EQ(Written(), 0u);
}

TEST_F(LifecycleTest, InputThenOutputRunsTheEngineAndANoteOnPlaysTheFirstStep) {
    SelectDevice(kInA);
    EXPECT_EQ(engineActive, 0);
    SelectDevice(kOutA);
    EXPECT_EQ(engineActive, 1);
    EXPECT_EQ(menu.Checked(), (std::vector<int>{kInA, kOutA}));
    EXPECT_EQ(SelectedDeviceName(true), "In A");
    EXPECT_EQ(SelectedDeviceName(false), "Out A");

    ASSERT_TRUE(backend->Feed(0, Pm_Message(0x90, 1, 100)));
    const MidiList step = PlayedDefaultStep(1);
    ASSERT_TRUE(WaitFor([&] { return Written() >= step.size(); }));
    EXPECT_EQ(MessagesOf(backend->Written(1)), step);
}

TEST_F(LifecycleTest, AnotherInputReopensBothStreamsAndKeysGoOnFromTheirCounters) {
    PlayKey1();
    const int32_t ticksBefore = keySettings[1].tickCount;
    SelectDevice(kInB);
    EXPECT_FALSE(backend->IsOpen(0));
    EXPECT_TRUE(backend->IsOpen(2));
    EXPECT_EQ(backend->OpenCount(1), 2) << "the output is opened again on the same device";
    EXPECT_EQ(midiSetup.midiOutDevice, 1);
    EXPECT_EQ(menu.Checked(), (std::vector<int>{kOutA, kInB}));
    EXPECT_EQ(keySettings[1].active, 1);
    EXPECT_GE(keySettings[1].tickCount, ticksBefore);
    const std::size_t writtenBefore = Written();
    EXPECT_TRUE(WaitFor([&] { return keySettings[1].tickCount > ticksBefore + 100; }));
    EXPECT_GT(Written(), writtenBefore);
}

TEST_F(LifecycleTest, HoldPausesPlayingKeysAndNotesFedMeanwhileActAfterTheRelease) {
    PlayKey1();
    HoldEngine();
    const std::size_t written = Written();
    const int32_t ticks = keySettings[1].tickCount;
    ASSERT_TRUE(backend->Feed(0, Pm_Message(0x80, 1, 0)));
    ASSERT_TRUE(LetTicksPass(30));
    EXPECT_EQ(Written(), written);
    EXPECT_EQ(keySettings[1].tickCount, ticks);
    EXPECT_EQ(keySettings[1].active, 1);
    ReleaseEngine();
    EXPECT_TRUE(WaitFor([] { return keySettings[1].active == 0; }));
}

TEST_F(LifecycleTest, ShutdownSendsNoMidiAndClosesBothStreams) {
    SelectDevice(kInA);
    SelectDevice(kOutA);
    ASSERT_TRUE(backend->Feed(0, Pm_Message(0x90, 0, 100)));  // Audio In: its note stays on
    ASSERT_TRUE(WaitFor([] { return keySettings[0].heldAudioInNotes == 1; }));
    const std::size_t written = Written();
    Stop();
    EXPECT_EQ(Written(), written);
    EXPECT_FALSE(backend->IsOpen(0));
    EXPECT_FALSE(backend->IsOpen(1));
    EXPECT_EQ(toEngineQueue, nullptr);
}

TEST_F(LifecycleTest, ASelectionDuringASelectionIsIgnored) {
    menu.onCheck = [] { SelectDevice(kOutA); };
    SelectDevice(kInA);
    EXPECT_FALSE(backend->IsOpen(1));
    EXPECT_EQ(midiSetup.midiOutDevice, -1);
}

TEST(LifecycleDevicesTest, OnlyDevicesZeroToThirtyOneAreListed) {
    ResetGlobalsToProcessStart();
    std::vector<Device> devices;
    for (int d = 0; d < 40; ++d) {
        devices.push_back({"Device " + std::to_string(d), d % 2 == 0});
    }
    VirtualMidiBackend backend(devices);
    RecordingDeviceMenu menu;
    SetMidiBackend(&backend);
    SetDeviceMenu(&menu);
    StartEngine();
    StopEngine();
    SetDeviceMenu(nullptr);
    SetMidiBackend(nullptr);
    ASSERT_EQ(menu.items.size(), 32u);
    EXPECT_EQ(menu.items.back().commandId, kLastDeviceCommand);
    EXPECT_EQ(menu.items.back().name, "Device 31");
    EXPECT_FALSE(menu.items.back().input);
}

TEST(LifecycleDevicesTest, ANameThatIsNotPlainTextIsShownSafelyAndStillOpensByNumber) {
    ResetGlobalsToProcessStart();
    VirtualMidiBackend backend({{"Synth\x01\x1b[31m \xff\xc3\xa9", false}});
    RecordingDeviceMenu menu;
    SetMidiBackend(&backend);
    SetDeviceMenu(&menu);
    StartEngine();
    SelectDevice(kFirstDeviceCommand);
    EXPECT_TRUE(backend.IsOpen(0));
    StopEngine();
    SetDeviceMenu(nullptr);
    SetMidiBackend(nullptr);
    ASSERT_EQ(menu.items.size(), 1u);
    EXPECT_EQ(menu.items[0].name, "Synth[31m \xEF\xBF\xBD\xC3\xA9");
}

struct OpenCloseFailure {
    std::string name;
    VirtualMidiBackend::Call call;
    PmError error;
    std::vector<int> selections;
};

void PrintTo(const OpenCloseFailure& c, std::ostream* out) {
    *out << c.name;
}

class LifecycleFailureTest : public LifecycleTest,
                             public ::testing::WithParamInterface<OpenCloseFailure> {};

TEST_P(LifecycleFailureTest, EndsTheProgramWithPortMidisText) {
    const OpenCloseFailure& c = GetParam();
    EXPECT_EXIT(
        {
            StdoutToStderr();
            backend->FailCall(c.call, c.error);
            for (int id : c.selections) {
                SelectDevice(id);
            }
        },
        ::testing::ExitedWithCode(255),
        Exactly(std::string("PortMidi call failed...\n") + Pm_GetErrorText(c.error) +
                "\ntype any key...\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, LifecycleFailureTest,
    ::testing::Values(
        OpenCloseFailure{
            "OpenInput", VirtualMidiBackend::Call::OpenInput, pmInvalidDeviceId, {kInA}},
        OpenCloseFailure{"OpenOutput", VirtualMidiBackend::Call::OpenOutput, pmHostError, {kOutA}},
        OpenCloseFailure{"Close", VirtualMidiBackend::Call::Close, pmBadPtr, {kInA, kOutA}}),
    [](const auto& info) { return info.param.name; });

// Counts the timer's calls and whether one is running.
class TickWatch final : public TickObserver {
  public:
    void BeforeTick() noexcept override {
        inside = true;
        ticks.fetch_add(1);
    }
    void AfterTick() noexcept override { inside = false; }
    std::atomic<int> ticks{0};
    std::atomic<bool> inside{false};
};

// Both sources of the tick, chosen as a user chooses them.
class TimerSourceTest : public LifecycleTest, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        setenv(kTimerSourceVariable, GetParam(), 1);
        LifecycleTest::SetUp();
    }
    void TearDown() override {
        LifecycleTest::TearDown();
        SetTickObserver(nullptr);
        unsetenv(kTimerSourceVariable);
    }
};

TEST_P(TimerSourceTest, TicksResumeAfterEachSelectionAndNoneRunsOnceTheStopHasReturned) {
    TickWatch watch;
    HoldEngine();
    StopEngineTimer();
    SetTickObserver(&watch);
    StartEngineTimer();
    ReleaseEngine();  // a device change is refused while the engine is held
    for (int id : {kInA, kOutA, kInB, kInA, kInB}) {
        SelectDevice(id);
        const int seen = watch.ticks;
        ASSERT_TRUE(WaitFor([&] { return watch.ticks >= seen + 3; })) << "after selecting " << id;
    }
    EXPECT_TRUE(engineActive == 1);

    Stop();
    const int atStop = watch.ticks;
    EXPECT_FALSE(watch.inside);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(watch.ticks, atStop);
}

INSTANTIATE_TEST_SUITE_P(Sources, TimerSourceTest, ::testing::Values("engine", "porttime"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

}  // namespace keytrig::test
