#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "keytrig/model/ClockSettings.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::test {

// An engine whose tick k runs at k ms, fed with inputs at their own exact times (each
// before the first tick at or after it), and what it plays: one key (60, part 1, every
// step on, 120 BPM: a step every 6 pulses) whose steps' ticks and due times are noted, and
// the clock messages it sends.
class ClockRig : public EngineFixture {
  public:
    static constexpr int kKey = 60;
    static constexpr int64_t kMs = 1'000'000;

    void SetUp() override {
        EngineFixture::SetUp();
        model::KeySetting& key = keySettings[kKey];
        key.part = 1;
        key.bpm = 120;
        key.msPerStep = model::MsPerStepFromBpm(120);
        for (int s = 0; s < model::kStepCount; ++s) {
            key.steps[model::ParamIndex(model::StepParam::StepOn)][s] = 1;
        }
    }
    void Choose(model::ClockMode mode, int32_t launch = model::kPulsesPerSixteenth,
                int32_t tempo = 1250) {
        model::ClockSettings& clock = engine->model.clockSettings;
        clock.launchPulses = launch;
        clock.tempoTenths = tempo;
        clock.mode = model::ClockModeValue(mode);
    }
    void At(double ms, int status, int data1 = 0, int data2 = 0) {
        inputs.push_back({std::llround(ms * 1e6), midi::MakeMessage(status, data1, data2)});
    }
    // `count` pulses every `periodMs` from `fromMs`.
    void Pulses(double fromMs, int count, double periodMs = 20) {
        for (int n = 0; n < count; ++n) {
            At(fromMs + n * periodMs, 0xF8);
        }
    }
    void Run(int64_t untilMs) {
        std::stable_sort(inputs.begin() + static_cast<std::ptrdiff_t>(next), inputs.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (; tick <= untilMs; ++tick) {
            for (; next < inputs.size() && inputs[next].first <= tick * kMs; ++next) {
                ASSERT_TRUE(backend->FeedAt(kIn, inputs[next].second, inputs[next].first));
            }
            engine->Tick(tick * kMs);
            for (const auto& e : backend->Written(kOut, taken)) {
                const int status = midi::MessageStatus(e.message);
                if (status == 0x90) {
                    stepTicks.push_back(tick);
                    stepDue.push_back(e.dueNs);
                } else if (status >= 0xF8) {
                    clockSent.push_back({tick, status});
                    clockDue.push_back(e.dueNs);
                }
            }
            taken = backend->WrittenCount(kOut);
            const double bpm = engine->clockRuntime.shownTempoMilli / 1000.0;
            lowestBpm = std::min(lowestBpm, bpm > 0 ? bpm : lowestBpm);
            highestBpm = std::max(highestBpm, bpm);
        }
    }
    double ShownBpm() const { return engine->clockRuntime.shownTempoMilli / 1000.0; }

    std::vector<std::pair<int64_t, midi::MessageWord>> inputs;
    std::size_t next = 0;
    int64_t tick = 1;
    std::vector<int64_t> stepTicks;
    std::vector<int64_t> stepDue;
    std::vector<std::pair<int64_t, int>> clockSent;
    std::vector<int64_t> clockDue;
    double lowestBpm = 1e9;
    double highestBpm = 0;
};

}  // namespace keytrig::test
