#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "EngineFixture.h"
#include "TempFolder.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/io/PresetFile.h"
#include "keytrig/model/EngineLock.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::test {

using namespace model;
using namespace engine;
using namespace io;

namespace {

// Polls for the condition for at most five seconds.
bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// A second thread that ticks the engine back to back as the timer does, until `Stop` or
// the end of the scope.
class TickingThread {
  public:
    explicit TickingThread(Engine& engine)
        : thread_([this, &engine] {
              while (!stop_.load()) {
                  engine.Tick();
                  std::this_thread::yield();
              }
          }) {}
    ~TickingThread() { Stop(); }
    TickingThread(const TickingThread&) = delete;
    TickingThread& operator=(const TickingThread&) = delete;

    void Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

using PresetThreadTest = EngineFixture;

// Loads and saves on this thread while another one ticks as the timer does: the writes
// land between passes (ThreadSanitizer checks), and the playing key never stops. Its
// step length stays the same: a shorter one would leave its next step behind tickCount.
TEST_F(PresetThreadTest, LoadAndSaveWhileTheTimerTicks) {
    backend->SetRecorderWrap(kOut, true);
    for (int s = 0; s < kStepCount; ++s) {
        keySettings[1].steps[ParamIndex(StepParam::StepOn)][s] = 1;
    }
    keySettings[1].msPerStep = 1;
    TempFolder folder;
    ASSERT_TRUE(SavePresetFile(*engine, folder / "part1.preset"));
    keySettings[1].part = 4;
    keySettings[1].steps[ParamIndex(StepParam::Pitch)][9] = 5;
    ASSERT_TRUE(SavePresetFile(*engine, folder / "part4.preset"));
    KeyDown(1);

    TickingThread timer(*engine);
    ASSERT_TRUE(Eventually([&] { return backend->WrittenCount(kOut) > 0; }));
    for (int i = 0; i < 20; ++i) {
        const auto name = i % 2 ? "part1.preset" : "part4.preset";
        const Result<PresetFileDone> loaded = LoadPresetFile(*engine, folder / name, {});
        EXPECT_TRUE(loaded && !loaded->emptyFile) << loaded.error();
        EXPECT_EQ(engineActive, 1);
        EXPECT_TRUE(SavePresetFile(*engine, folder / "copy.preset"));
    }
    const std::size_t written = backend->WrittenCount(kOut);
    EXPECT_TRUE(Eventually([&] { return backend->WrittenCount(kOut) > written + 1000; }));
    timer.Stop();
    EXPECT_EQ(keySettings[1].active, 1);
    EXPECT_EQ(keySettings[1].part, 1);
}

// Switches "Send Changed Values Only" and forgets the memory on this thread while another
// ticks with keys playing: the memory stays the ticking thread's (ThreadSanitizer checks),
// and each forget makes the next step send its values again.
TEST_F(PresetThreadTest, ForgetAndSwitchWhileTheTimerTicks) {
    backend->SetRecorderWrap(kOut, true);
    for (int key : {1, 2}) {
        for (int s = 0; s < kStepCount; ++s) {
            keySettings[key].steps[ParamIndex(StepParam::StepOn)][s] = 1;
        }
        keySettings[key].msPerStep = 1;
        KeyDown(key);
    }
    engine->SetSendChangedOnly(true);
    TickingThread timer(*engine);
    ASSERT_TRUE(Eventually([&] { return backend->WrittenCount(kOut) > 0; }));
    for (int i = 0; i < 200; ++i) {
        engine->sentValues.Forget();
        if (i % 10 == 0) {
            engine->SetSendChangedOnly(i % 20 == 0);
        }
        std::this_thread::yield();
    }
    const std::size_t written = backend->WrittenCount(kOut);
    EXPECT_TRUE(Eventually([&] { return backend->WrittenCount(kOut) > written + 1000; }));
    timer.Stop();
    EXPECT_EQ(keySettings[1].active, 1);
}

// File New changes nothing the sequencer reads, send flags included, until the engine is
// held and the pass in progress (played here by holding engineLock) has ended.
TEST_F(PresetThreadTest, NewWaitsForThePassInProgressBeforeChangingTheSendFlags) {
    for (auto& flag : patternSettings.sendFlags) {
        flag = 0;
    }
    ASSERT_EQ(engineActive, 1);
    std::unique_lock<EngineLock> pass(engineLock);
    std::thread fileNew([&] { engine->NewDocument(); });
    EXPECT_TRUE(Eventually([&] { return engineActive == 0; }));
    for (const auto& flag : patternSettings.sendFlags) {
        EXPECT_EQ(flag, 0);
    }
    pass.unlock();
    fileNew.join();
    for (const auto& flag : patternSettings.sendFlags) {
        EXPECT_EQ(flag, 1);
    }
    EXPECT_EQ(engineActive, 1);
}
}  // namespace

}  // namespace keytrig::test
