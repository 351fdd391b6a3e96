// The cost of every millisecond in which nothing is sent: one pass with 128 keys playing
// and none due, through the timer's own callback, without (meter:0) and with (meter:1)
// the tick meter, and with "Send Changed Values Only" on (BM_TickIdleChangedOnly). Other
// figures are measured against meter:0.
#include <benchmark/benchmark.h>

#include "BenchEngine.h"
#include "keytrig/clock/EngineTimer.h"
#include "keytrig/clock/TickMeter.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::bench {

using namespace model;
using namespace engine;
using namespace clock;

namespace {

void RunIdleTicks(benchmark::State& state, bool changedOnly) {
    BenchEngine engine;
    engine.Get().SetSendChangedOnly(changedOnly);
    EngineTimer& timer = engine.Get().Timer();
    TickMeter meter({&engine.Get().runtime.messagesSent, &engine.Get().runtime.inputEventsRead});
    timer.SetTickObserver(state.range(0) != 0 ? &meter : nullptr);
    KeySetting(&keySettings)[kKeyCount] = engine.Model().keySettings;
    for (KeySetting& key : keySettings) {
        key.active = 1;
        key.msPerStep = 1'000'000;
        key.tickCount = 1;
    }
    for (auto _ : state) {
        timer.RunTick(0);
        if (keySettings[0].tickCount > 80'000'000) {
            for (KeySetting& key : keySettings) {
                key.tickCount = 1;
            }
        }
    }
    timer.SetTickObserver(nullptr);
    state.counters["writes"] = static_cast<double>(engine.Written());
}

void BM_TickIdle(benchmark::State& state) {
    RunIdleTicks(state, false);
}
BENCHMARK(BM_TickIdle)->ArgName("meter")->Arg(0)->Arg(1);

void BM_TickIdleChangedOnly(benchmark::State& state) {
    RunIdleTicks(state, true);
}
BENCHMARK(BM_TickIdleChangedOnly)->Arg(0);

}  // namespace

}  // namespace keytrig::bench
