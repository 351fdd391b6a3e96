// The cost of every millisecond in which nothing is sent: one pass with 128 keys playing
// and none due. Other figures are measured against it.
#include <benchmark/benchmark.h>

#include "BenchEngine.h"
#include "KeySettings.h"
#include "Sequencer.h"

namespace {

void BM_TickIdle(benchmark::State& state) {
    BenchEngine engine;
    for (KeySetting& key : keySettings) {
        key.active = 1;
        key.msPerStep = 1'000'000;
        key.tickCount = 1;
    }
    for (auto _ : state) {
        SequencerTick(0, nullptr);
        if (keySettings[0].tickCount > 80'000'000) {
            for (KeySetting& key : keySettings) {
                key.tickCount = 1;
            }
        }
    }
    state.counters["writes"] = static_cast<double>(engine.Written());
}
BENCHMARK(BM_TickIdle);

}  // namespace
