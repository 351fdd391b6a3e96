// The cost of every millisecond in which nothing is sent: one pass with 128 keys playing
// and none due, through the timer's own callback, without (meter:0) and with (meter:1)
// the tick meter, and with "Send Changed Values Only" on (BM_TickIdleChangedOnly). Other
// figures are measured against meter:0.
#include <benchmark/benchmark.h>

#include "BenchEngine.h"
#include "keytrig/clock/EngineTimer.h"
#include "keytrig/clock/TickMeter.h"
#include "keytrig/engine/tick/SentValueMemory.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::bench {

using namespace model;
using namespace engine;

namespace {

void BM_TickIdle(benchmark::State& state) {
    BenchEngine engine;
    TickMeter meter;
    SetTickObserver(state.range(0) != 0 ? &meter : nullptr);
    for (KeySetting& key : keySettings) {
        key.active = 1;
        key.msPerStep = 1'000'000;
        key.tickCount = 1;
    }
    for (auto _ : state) {
        TimerTick(0, nullptr);
        if (keySettings[0].tickCount > 80'000'000) {
            for (KeySetting& key : keySettings) {
                key.tickCount = 1;
            }
        }
    }
    SetTickObserver(nullptr);
    state.counters["writes"] = static_cast<double>(engine.Written());
}
BENCHMARK(BM_TickIdle)->ArgName("meter")->Arg(0)->Arg(1);

void BM_TickIdleChangedOnly(benchmark::State& state) {
    SetSendChangedOnly(true);
    BM_TickIdle(state);
    SetSendChangedOnly(false);
}
BENCHMARK(BM_TickIdleChangedOnly)->Arg(0);

}  // namespace

}  // namespace keytrig::bench
