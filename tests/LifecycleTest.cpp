/*
 * Drives the engine through its start, device selection, hold, release and stop, with virtual
 * ports standing in for MIDI hardware. Most tests share a fixture whose engine has already started
 * with two inputs and one output; they select devices, feed messages to the backend and check its
 * writes, its open streams and the key settings. The engine becomes active only once an input and
 * an output are both open. Because it runs on a real timer, the tests wait for a condition or let
 * ticks pass before they check. Tests that need other devices build their own ports and engine.
 */
#include <gtest/gtest.h>
#include <portmidi.h>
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
#include "ExpectedSteps.h"
#include "RunningEngineFixture.h"
#include "Wait.h"
#include "keytrig/clock/EngineTimer.h"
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

// The fixture's devices by their place in the list.
constexpr int kInA = 0;
constexpr int kOutA = 1;
constexpr int kInB = 2;

// The engine on its real timer, with three virtual devices.
class LifecycleTest : public RunningEngineFixture {
  protected:
    // Returns once 200 writes have reached the output, so the key is well into its playing when
    // the test goes on. A timeout is a fatal failure, but the assertion leaves only this helper:
    // the calling test still runs on.
    void PlayKey1() {
        StartKey1();
        ASSERT_TRUE(WaitFor([&] { return backend->WrittenCount(1) >= 200; }));
    }
    // Device 1 is kOutA, the only output in the fixture.
    std::size_t Written() const { return backend->WrittenCount(1); }
};

TEST_F(LifecycleTest, StartListsEveryDeviceByNumberAndOpensNone) {
    const std::vector<midi::DeviceInfo> expected = {backend->Info(kInA), backend->Info(kOutA),
                                                    backend->Info(kInB)};
    EXPECT_EQ(engine->Devices(), expected);
    EXPECT_EQ(Listed(true), (Names{"In A", "In B"}));
    EXPECT_EQ(Listed(false), Names{"Out A"});
    // The start itself reports the device list, and does so exactly once.
    EXPECT_EQ(callbacks.devicesChanged, 1);
    EXPECT_EQ(engineActive, 0);
    EXPECT_EQ(Chosen(true), "");
    EXPECT_EQ(Chosen(false), "");
    EXPECT_EQ(keySettings[1].part, 1) << "defaults are in place";
}

TEST_F(LifecycleTest, WithNoDeviceHoldAndReleaseLeaveTheEngineIdleAndStopClosesNothing) {
    engine->Hold();
    engine->Release();
    EXPECT_EQ(engineActive, 0);
    Stop();
    // This counts opens, so a sum of zero over the three devices means the stop had no stream to
    // close.
    EXPECT_EQ(backend->OpenCount(0) + backend->OpenCount(1) + backend->OpenCount(2), 0);
}

TEST_F(LifecycleTest, OutputAloneOpensButTheEngineStaysIdle) {
    Select(kOutA);
    EXPECT_TRUE(backend->IsOpen(1));
    EXPECT_EQ(engineActive, 0);
    EXPECT_EQ(Chosen(true), "");
    EXPECT_EQ(Chosen(false), "Out A");
    // An idle engine gives no event to wait for, so the test lets 20 ticks go by before it checks
    // that nothing was written.
    ASSERT_TRUE(LetTicksPass(20));
    EXPECT_EQ(Written(), 0u);
}

TEST_F(LifecycleTest, InputThenOutputRunsTheEngineAndANoteOnPlaysTheFirstStep) {
    Select(kInA);
    EXPECT_EQ(engineActive, 0);
    Select(kOutA);
    EXPECT_EQ(engineActive, 1);
    EXPECT_EQ(Chosen(true), "In A");
    EXPECT_EQ(Chosen(false), "Out A");
    EXPECT_EQ(*engine->SelectedDevice(true), backend->Info(kInA));

    ASSERT_TRUE(backend->Feed(0, midi::MakeMessage(0x90, 1, 100)));
    // A step may hold several messages, so the wait is for the full count before the two lists are
    // compared.
    const MidiList step = PlayedDefaultStep(1);
    ASSERT_TRUE(WaitFor([&] { return Written() >= step.size(); }));
    EXPECT_EQ(MessagesOf(backend->Written(1)), step);
}

TEST_F(LifecycleTest, AnotherInputReopensBothStreamsAndKeysGoOnFromTheirCounters) {
    PlayKey1();
    // Read before the change: a counter reset by the reopening would fall below this value.
    const int32_t ticksBefore = keySettings[1].tickCount;
    Select(kInB);
    EXPECT_FALSE(backend->IsOpen(0));
    EXPECT_TRUE(backend->IsOpen(2));
    EXPECT_EQ(backend->OpenCount(1), 2) << "the output is opened again on the same device";
    EXPECT_EQ(midiSetup.midiOutDevice, 1);
    EXPECT_EQ(Chosen(true), "In B");
    EXPECT_EQ(Chosen(false), "Out A");
    EXPECT_EQ(keySettings[1].active, 1);
    EXPECT_GE(keySettings[1].tickCount, ticksBefore);
    const std::size_t writtenBefore = Written();
    // The counter has to go on moving, not just keep its value: from 500, say, the wait ends at
    // 601.
    EXPECT_TRUE(WaitFor([&] { return keySettings[1].tickCount > ticksBefore + 100; }));
    EXPECT_GT(Written(), writtenBefore);
}

TEST_F(LifecycleTest, HoldPausesPlayingKeysAndNotesFedMeanwhileActAfterTheRelease) {
    PlayKey1();
    engine->Hold();
    // Both baselines are taken after the hold, so whatever was played before the pause is already
    // in them.
    const std::size_t written = Written();
    const int32_t ticks = keySettings[1].tickCount;
    // A note-off for key 1. It must wait while the engine is held, so the key stays active until
    // the release lets it take effect.
    ASSERT_TRUE(backend->Feed(0, midi::MakeMessage(0x80, 1, 0)));
    ASSERT_TRUE(LetTicksPass(30));
    EXPECT_EQ(Written(), written);
    EXPECT_EQ(keySettings[1].tickCount, ticks);
    EXPECT_EQ(keySettings[1].active, 1);
    engine->Release();
    EXPECT_TRUE(WaitFor([&] { return keySettings[1].active == 0; }));
}

TEST_F(LifecycleTest, ShutdownSendsNoMidiAndClosesBothStreams) {
    Select(kInA);
    Select(kOutA);
    ASSERT_TRUE(backend->Feed(0, midi::MakeMessage(0x90, 0, 100)));  // Audio In: its note stays on
    ASSERT_TRUE(WaitFor([&] { return keySettings[0].heldAudioInNotes == 1; }));
    // Taken once the note is known to be held, so a note-off sent by the stop would raise the
    // count.
    const std::size_t written = Written();
    Stop();
    EXPECT_EQ(Written(), written);
    EXPECT_FALSE(backend->IsOpen(0));
    EXPECT_FALSE(backend->IsOpen(1));
    EXPECT_FALSE(engine->queues.Made());
}

// A selection asked for while a device change runs (here a rescan, from DevicesChanged).
TEST_F(LifecycleTest, ASelectionDuringADeviceChangeIsIgnored) {
    // The callback runs inside the rescan, so this selection arrives while that change is still
    // under way. The rescan itself succeeds; only the nested selection has no effect, and the
    // output stays at -1.
    callbacks.onDevicesChanged = [&] { Select(kOutA); };
    EXPECT_FALSE(engine->Rescan().refused);
    EXPECT_FALSE(backend->IsOpen(1));
    EXPECT_EQ(midiSetup.midiOutDevice, -1);
}

// The C library's generator is the dialogs', which seed it themselves: the engine's start
// leaves it where it was.
TEST(LifecycleStartTest, StartTouchesNoGlobalRandomGenerator) {
    std::srand(20240611);
    const std::vector<int> expected = {std::rand(), std::rand(), std::rand()};
    // The same seed gives the same sequence again, so a single draw by the engine would shift the
    // three values compared below.
    std::srand(20240611);
    midi::VirtualPorts backend({{"In", true}, {"Out", false}});
    Engine engine(backend);
    engine.Start();
    engine.Stop();
    EXPECT_EQ((std::vector<int>{std::rand(), std::rand(), std::rand()}), expected);
}

// The window's menus give devices 0..31 a command each; the engine lists them all.
TEST(LifecycleDevicesTest, StartListsEveryDeviceWithItsNumberAndDirection) {
    std::vector<Device> devices;
    // Forty devices go past the 32 that have menu commands. Even numbers are inputs and odd ones
    // outputs, which is why device 31 is expected to be an output.
    for (int d = 0; d < 40; ++d) {
        devices.push_back({"Device " + std::to_string(d), d % 2 == 0});
    }
    midi::VirtualPorts backend(devices);
    Engine engine(backend);
    engine.Start();
    engine.Stop();
    // Read after the stop, so the list has to outlast it.
    const std::vector<midi::DeviceInfo>& listed = engine.Devices();
    ASSERT_EQ(listed.size(), 40u);
    for (int d = 0; d < 40; ++d) {
        EXPECT_EQ(listed[d], backend.Info(d));
    }
    EXPECT_EQ(ItemName(listed[31]), "Device 31");
    EXPECT_FALSE(listed[31].input);
}

TEST(LifecycleDevicesTest, ANameThatIsNotPlainTextIsShownSafelyAndStillOpensByNumber) {
    midi::VirtualPorts backend({{"Synth\x01\x1b[31m \xff\xc3\xa9", false}});
    Engine engine(backend);
    engine.Start();
    ASSERT_EQ(engine.Devices().size(), 1u);
    engine.SelectDevice(engine.Devices()[0]);
    EXPECT_TRUE(backend.IsOpen(0));
    engine.Stop();
    // The two control bytes are dropped, the invalid byte FF becomes the replacement character EF
    // BF BD, and the valid pair C3 A9 is kept.
    EXPECT_EQ(ItemName(engine.Devices()[0]), "Synth[31m \xEF\xBF\xBD\xC3\xA9");
}

struct OpenCloseFailure {
    std::string name;
    midi::VirtualPorts::Call call;
    PmError error;
    std::vector<int> selections;  // devices chosen in turn
};

// GoogleTest finds this overload by the parameter's type and prints the name instead of the raw
// bytes.
void PrintTo(const OpenCloseFailure& c, std::ostream* out) {
    *out << c.name;
}

class LifecycleFailureTest : public LifecycleTest,
                             public ::testing::WithParamInterface<OpenCloseFailure> {};

TEST_P(LifecycleFailureTest, EndsTheProgramWithPortMidisText) {
    const OpenCloseFailure& c = GetParam();
    // The statement runs in a child process, so its exit with 255 does not end the test run. The
    // text is matched against standard error, hence the redirection first. If every selection
    // returned without an exit, the test would fail.
    EXPECT_EXIT(
        {
            StdoutToStderr();
            backend->FailCall(c.call, c.error);
            for (int device : c.selections) {
                Select(device);
            }
        },
        ::testing::ExitedWithCode(255), Exactly(PortMidiFailure(c.error)));
}

// The Close case needs two selections: the first opens a stream, and only a later change has one
// to close.
INSTANTIATE_TEST_SUITE_P(
    Streams, LifecycleFailureTest,
    ::testing::Values(
        OpenCloseFailure{
            "OpenInput", midi::VirtualPorts::Call::OpenInput, pmInvalidDeviceId, {kInA}},
        OpenCloseFailure{"OpenOutput", midi::VirtualPorts::Call::OpenOutput, pmHostError, {kOutA}},
        OpenCloseFailure{"Close", midi::VirtualPorts::Call::Close, pmBadPtr, {kInA, kOutA}}),
    [](const auto& info) { return info.param.name; });

// Counts the timer's calls and whether one is running.
class TickWatch final : public clock::TickObserver {
  public:
    void BeforeTick() noexcept override {
        inside = true;
        ticks.fetch_add(1);
    }
    void AfterTick() noexcept override { inside = false; }
    // Atomic because the test reads these while the timer may be ticking.
    std::atomic<int> ticks{0};
    std::atomic<bool> inside{false};
};

// Both sources of the tick, chosen as a user chooses them.
class TimerSourceTest : public LifecycleTest, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        // Set before the base set-up so that the variable is in place when the engine comes up;
        // the 1 replaces a value already there.
        setenv(clock::kTimerSourceVariable, GetParam(), 1);
        LifecycleTest::SetUp();
    }
    void TearDown() override {
        LifecycleTest::TearDown();
        engine->Timer().SetTickObserver(nullptr);
        // The environment belongs to the whole process, so the choice must not carry over to later
        // tests.
        unsetenv(clock::kTimerSourceVariable);
    }
};

// PortTime ticks whatever the engine does; the engine clock only while the engine can run
// (both devices open), and parks while it cannot.
TEST_P(TimerSourceTest, TicksResumeAfterEachSelectionAndNoneRunsOnceTheStopHasReturned) {
    const bool parks = std::string(GetParam()) == "engine";
    TickWatch watch;
    engine->Hold();
    // The observer is put in place between the timer's stop and start, so that it is not changed
    // under a running tick.
    engine->Timer().Stop();
    engine->Timer().SetTickObserver(&watch);
    engine->Timer().Start();
    engine->Release();  // a device change is refused while the engine is held
    // The first choice leaves an input alone, so the engine is idle; the second makes it active,
    // and the other three swap the input while the output stays chosen.
    for (int device : {kInA, kOutA, kInB, kInA, kInB}) {
        // Read before the selection, so a park that happens during it still counts.
        const int64_t parksBefore = engine->Timer().Clock().Parks();
        Select(device);
        // Read after the selection, so the ticks waited for come later: from 40, the wait ends at
        // 43.
        const int seen = watch.ticks;
        if (parks && engineActive == 0) {
            ASSERT_TRUE(WaitFor([&] { return engine->Timer().Clock().Parks() > parksBefore; }))
                << "after selecting " << device;
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return watch.ticks >= seen + 3; }))
            << "after selecting " << device;
    }
    EXPECT_TRUE(engineActive == 1);

    Stop();
    // Taken as soon as the stop returns; the 20 milliseconds that follow give a stray tick time to
    // show up in the count.
    const int atStop = watch.ticks;
    EXPECT_FALSE(watch.inside);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(watch.ticks, atStop);
}

INSTANTIATE_TEST_SUITE_P(Sources, TimerSourceTest, ::testing::Values("engine", "porttime"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

}  // namespace keytrig::test
