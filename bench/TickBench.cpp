// Cost of one sequencer pass on the virtual ports (BM_TickIdle: IdleTickBench.cpp).
#include <benchmark/benchmark.h>

#include "BenchEngine.h"
#include "KeySettings.h"
#include "Sequencer.h"

namespace {

// All 128 keys due in the same pass, every flag on and EffectSend 1: 59 writes a key.
// With a step length of 1 ms every pass finds every key due again. Argument 0: the
// virtual output records without reading the clock (the engine's own time); 1: with the
// steady-clock time of every write.
void BM_TickAllKeysDue(benchmark::State& state) {
    BenchEngine engine;
    engine.RecordTimes(state.range(0) != 0);
    for (KeySetting& key : keySettings) {
        key.active = 1;
        key.part = 1;
        key.msPerStep = 1;
        for (int s = 0; s < kStepCount; ++s) {
            key.steps[StepOn][s] = 1;
            key.steps[EffectSend][s] = 1;
        }
    }
    const std::size_t before = engine.Written();
    for (auto _ : state) {
        SequencerTick(0, nullptr);
    }
    state.counters["writes/pass"] = benchmark::Counter(
        static_cast<double>(engine.Written() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TickAllKeysDue)->ArgName("timestamps")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
