// Cost of one sequencer pass on the virtual ports (BM_TickIdle: IdleTickBench.cpp).
#include <benchmark/benchmark.h>

#include "BenchEngine.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::bench {

using namespace model;
using namespace engine;

namespace {

// All 128 keys due in the same pass, every flag on and EffectSend 1: 59 writes a key.
// With a step length of 1 ms every pass finds every key due again. Argument 0: the
// virtual output records without reading the clock (the engine's own time); 1: with the
// steady-clock time of every write. changedOnly:1 runs with "Send Changed Values Only" on;
// each key's values differ from every other key's and from step to step, so the check
// costs what it costs and only the EffectSend writes (always 1) are left out.
void BM_TickAllKeysDue(benchmark::State& state) {
    BenchEngine engine;
    engine.RecordTimes(state.range(0) != 0);
    engine.Get().SetSendChangedOnly(state.range(1) != 0);
    for (int k = 0; k < kKeyCount; ++k) {
        KeySetting& key = engine.Model().keySettings[k];
        for (int s = 0; s < kStepCount; ++s) {
            for (int p = 0; p < kSoundParamCount; ++p) {
                key.steps[p][s] = (k + s + p) % 128;
            }
        }
        key.active = 1;
        key.part = 1;
        key.msPerStep = 1;
        for (int s = 0; s < kStepCount; ++s) {
            key.steps[ParamIndex(StepParam::StepOn)][s] = 1;
            key.steps[ParamIndex(StepParam::EffectSend)][s] = 1;
        }
    }
    const std::size_t before = engine.Written();
    for (auto _ : state) {
        engine.Get().Tick();
    }
    state.counters["writes/pass"] = benchmark::Counter(
        static_cast<double>(engine.Written() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TickAllKeysDue)
    ->ArgNames({"timestamps", "changedOnly"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace keytrig::bench

BENCHMARK_MAIN();
