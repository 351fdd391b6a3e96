// The cost of a pass with a MIDI clock followed (120 BPM, a pulse every 20 or 21 ms of
// simulated time): BM_TickIdleFollowingClock with 128 keys playing and none due, against
// BM_TickIdle; BM_TickAllKeysDueFollowingClock with every key due in every pass (a step of
// 720 / 100,000 pulses, every flag on and EffectSend 1: 59 writes a key), against
// BM_TickAllKeysDue with timestamps:0.
#include <benchmark/benchmark.h>

#include "BenchEngine.h"
#include "keytrig/model/ClockSettings.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::bench {

using namespace model;
using namespace engine;

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr double kPulseNs = 2.5e9 / 120;

// Ticks on simulated milliseconds, each pulse fed at its time just before the tick that
// reads it.
class FollowedClock {
  public:
    explicit FollowedClock(BenchEngine& engine) : engine_(engine) {
        engine.RecordTimes(false);  // as BM_TickAllKeysDue/timestamps:0
        engine.Model().clockSettings.mode = ClockModeValue(ClockMode::Follow);
    }
    void Tick() {
        now_ += kMs;
        if (static_cast<double>(now_) >= nextPulse_) {
            engine_.Ports().FeedAt(0, midi::MakeMessage(0xF8, 0, 0), now_);
            nextPulse_ += kPulseNs;
        }
        engine_.Get().Tick(now_);
    }

  private:
    BenchEngine& engine_;
    int64_t now_ = kMs;
    double nextPulse_ = 2.0 * kMs;
};

void BM_TickIdleFollowingClock(benchmark::State& state) {
    BenchEngine engine;
    FollowedClock clock(engine);
    for (int n = 0; n < 50; ++n) {
        clock.Tick();  // the clock runs
    }
    for (KeySetting& key : engine.Model().keySettings) {
        key.active = 1;
        key.bpm = 1;  // 720 pulses a step: 15 s
    }
    for (int n = 0; n < 200; ++n) {
        clock.Tick();  // every key launched and its first step played
    }
    const std::size_t before = engine.Written();
    for (auto _ : state) {
        clock.Tick();
    }
    state.counters["writes"] = static_cast<double>(engine.Written() - before);
}
BENCHMARK(BM_TickIdleFollowingClock);

void BM_TickAllKeysDueFollowingClock(benchmark::State& state) {
    BenchEngine engine;
    FollowedClock clock(engine);
    for (int n = 0; n < 50; ++n) {
        clock.Tick();
    }
    for (int k = 0; k < kKeyCount; ++k) {
        KeySetting& key = engine.Model().keySettings[k];
        for (int s = 0; s < kStepCount; ++s) {
            for (int p = 0; p < kSoundParamCount; ++p) {
                key.steps[p][s] = (k + s + p) % 128;
            }
            key.steps[ParamIndex(StepParam::StepOn)][s] = 1;
            key.steps[ParamIndex(StepParam::EffectSend)][s] = 1;
        }
        key.active = 1;
        key.part = 1;
        key.bpm = 100'000;
    }
    for (int n = 0; n < 200; ++n) {
        clock.Tick();  // every key launched
    }
    const std::size_t before = engine.Written();
    for (auto _ : state) {
        clock.Tick();
    }
    state.counters["writes/pass"] = benchmark::Counter(
        static_cast<double>(engine.Written() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TickAllKeysDueFollowingClock)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace keytrig::bench
