// Cost of one sequencer pass on the virtual ports.
#include <benchmark/benchmark.h>

#include <memory>

#include "EngineState.h"
#include "EngineTimer.h"
#include "KeySettings.h"
#include "MidiSetup.h"
#include "PmQueue.h"
#include "Sequencer.h"
#include "TickMeter.h"
#include "VirtualMidiBackend.h"

namespace {

class Engine {
  public:
    Engine() : backend_({{"Bench In", true}, {"Bench Out", false}}, std::size_t{1} << 16) {
        SetMidiBackend(&backend_);
        SetDefaultSettings();
        backend_.OpenInput(&midiSetup.midiInStream, 0, nullptr, 0, nullptr, nullptr);
        backend_.OpenOutput(&midiSetup.midiOutStream, 1, nullptr, 100, nullptr, nullptr, 0);
        backend_.SetRecorderWrap(1, true);
        midiSetup.inputOpen = 1;
        midiSetup.outputOpen = 1;
        fromEngineQueue = Pm_QueueCreate(32, sizeof(int32_t));
        toEngineQueue = Pm_QueueCreate(32, sizeof(int32_t));
        engineActive = 1;
    }
    ~Engine() {
        engineActive = 0;
        backend_.Close(midiSetup.midiInStream);
        backend_.Close(midiSetup.midiOutStream);
        midiSetup.inputOpen = 0;
        midiSetup.outputOpen = 0;
        Pm_QueueDestroy(fromEngineQueue);
        Pm_QueueDestroy(toEngineQueue);
        SetMidiBackend(nullptr);
    }
    std::size_t Written() const { return backend_.WrittenCount(1); }
    void RecordTimes(bool on) { backend_.SetRecordTimes(1, on); }

  private:
    VirtualMidiBackend backend_;
};

// 128 keys playing, none due: the cost of every millisecond in which nothing is sent.
// Through the timer's own callback, without (meter:0) and with (meter:1) the tick meter.
void BM_TickIdle(benchmark::State& state) {
    Engine engine;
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

// All 128 keys due in the same pass, every flag on and EffectSend 1: 59 writes a key.
// With a step length of 1 ms every pass finds every key due again. Argument 0: the
// virtual output records without reading the clock (the engine's own time); 1: with the
// steady-clock time of every write.
void BM_TickAllKeysDue(benchmark::State& state) {
    Engine engine;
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
