// Step timing through JACK: the engine on its own clock writes to Keytrig's JACK output,
// connected to a recording client on a jackd of the program's own (dummy driver, 48 kHz,
// 256-frame periods) that notes each message's frame time. Keys at 300 BPM (50 ms, 2,400
// frames a step) with every step on: one key, then 128 keys with fully enabled steps. The
// note-ons come from the recording client through Keytrig's JACK input, so the first step
// also gives the input-to-first-step latency. Prints its figures; asserts nothing.
//
//   keytrig_jack_timing_bench [--seconds N]   (20 by default)

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "JackPeer.h"
#include "JackServer.h"
#include "KeySetups.h"
#include "SecondsOption.h"
#include "keytrig/clock/EngineTimer.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/devices/DeviceList.h"
#include "keytrig/midi/jack/JackPorts.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::bench {

using namespace model;
using namespace engine;
using namespace clock;
using namespace test;

namespace {
constexpr double kStepMs = 50.0;
constexpr double kFramesPerMs = JackServer::kSampleRate / 1000.0;
constexpr int64_t kStepFrames = 50 * JackServer::kSampleRate / 1000;
// Messages of one step that a full port buffer carries to later periods arrive within a
// few periods; a gap longer than this starts the next step.
constexpr int64_t kStepGapFrames = kStepFrames * 2 / 5;

struct Run {
    int steps = 0;
    std::size_t messages = 0;
    std::vector<int64_t> intervals;  // frames between consecutive steps' first messages
    int64_t inputToFirstStep = -1;   // frames from the note-on's frame to the first step's
    int64_t longestStepSpread = 0;   // frames from a step's first message to its last
    uint32_t latencyFrames = 0;
    std::string timer;
};

int64_t Percentile(std::vector<int64_t> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

double Ms(double frames) {
    return frames / kFramesPerMs;
}

bool ChooseJackPort(Engine& engine, const std::string& port, bool input) {
    const DeviceMatch match = MatchDevice("jack:" + port, input, engine.Devices());
    if (!match) {
        std::fprintf(stderr, "keytrig_jack_timing_bench: %s\n", match.error.c_str());
        return false;
    }
    engine.SelectDevice(midi::DeviceInfo(*match.device));
    return true;
}

bool RunKeys(int keys, bool fullyEnabled, int seconds, Run& run) {
    const std::size_t messagesPerStep = fullyEnabled ? 59 : 50;
    const std::size_t capacity = static_cast<std::size_t>(keys) * messagesPerStep *
                                     (static_cast<std::size_t>(seconds) * 20 + 10) +
                                 1000;
    JackPeer recorder("recorder", capacity);
    if (!recorder.Ok()) {
        std::fprintf(stderr, "keytrig_jack_timing_bench: the recording client cannot join\n");
        return false;
    }
    midi::JackPorts jack;
    const auto engine = std::make_unique<Engine>(jack);
    engine->Start();
    for (int k = 0; k < keys; ++k) {
        engine->model.keySettings[k].part = 1;
        PlayEveryStepAt300Bpm(engine->model.keySettings[k], fullyEnabled);
    }
    const bool chosen =
        ChooseJackPort(*engine, "keytrig:midi_in", true) &&
        ChooseJackPort(*engine, recorder.InPort(), false) &&
        jack_connect(recorder.Client(), recorder.OutPort().c_str(), "keytrig:midi_in") == 0;
    if (chosen && engine->engineActive == 1) {
        run.latencyFrames = jack.LatencyFrames();
        run.timer = engine->Timer().Description();
        for (int k = 0; k < keys; ++k) {
            recorder.Send({0x90, static_cast<uint8_t>(k), 100});
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
    engine->Stop();
    if (!chosen || run.latencyFrames == 0) {
        std::fprintf(stderr, "keytrig_jack_timing_bench: the JACK ports could not be chosen\n");
        return false;
    }

    const std::vector<JackPeer::Received> received = recorder.Taken();
    run.messages = received.size();
    std::vector<int64_t> stepFrames;
    int64_t last = 0;
    for (const JackPeer::Received& r : received) {
        const auto frame = static_cast<int64_t>(r.frame);
        if (stepFrames.empty() || frame - last > kStepGapFrames) {
            stepFrames.push_back(frame);
        }
        run.longestStepSpread = std::max(run.longestStepSpread, frame - stepFrames.back());
        last = frame;
    }
    run.steps = static_cast<int>(stepFrames.size());
    for (std::size_t i = 1; i < stepFrames.size(); ++i) {
        run.intervals.push_back(stepFrames[i] - stepFrames[i - 1]);
    }
    if (!stepFrames.empty()) {
        run.inputToFirstStep = stepFrames.front() - static_cast<int64_t>(recorder.SentFrame());
    }
    return true;
}

void Print(const char* title, const Run& run) {
    std::printf("%s: %d steps, %zu messages\n  timer: %s\n", title, run.steps, run.messages,
                run.timer.c_str());
    if (run.intervals.empty()) {
        std::printf("  too few steps to measure\n");
        return;
    }
    int64_t maxDeviation = 0;
    for (const int64_t interval : run.intervals) {
        maxDeviation = std::max(maxDeviation, std::abs(interval - kStepFrames));
    }
    const int64_t p50 = Percentile(run.intervals, 0.50);
    const int64_t p99 = Percentile(run.intervals, 0.99);
    const auto [low, high] = std::minmax_element(run.intervals.begin(), run.intervals.end());
    std::printf("  step interval p50: %lld frames (%.3f ms)\n", static_cast<long long>(p50),
                Ms(static_cast<double>(p50)));
    std::printf("  step interval p99: %lld frames (%.3f ms)\n", static_cast<long long>(p99),
                Ms(static_cast<double>(p99)));
    std::printf("  max deviation from %.0f ms: %lld frames (%.3f ms)\n", kStepMs,
                static_cast<long long>(maxDeviation), Ms(static_cast<double>(maxDeviation)));
    std::printf("  longest step from first to last message: %lld frames (%.3f ms)\n",
                static_cast<long long>(run.longestStepSpread),
                Ms(static_cast<double>(run.longestStepSpread)));
    std::printf(
        "  input-to-first-step latency: %lld frames (%.3f ms; fixed output latency "
        "%u frames)\n",
        static_cast<long long>(run.inputToFirstStep), Ms(static_cast<double>(run.inputToFirstStep)),
        run.latencyFrames);
    std::printf("jack step interval spread: %lld frames\n", static_cast<long long>(*high - *low));
}
}  // namespace

int RunBenchmarks(int argc, char** argv) {
    const std::optional<int> parsed = ParseSecondsOption(argc, argv, 20);
    if (!parsed) {
        return 2;
    }
    const int seconds = *parsed;
    if (const std::string reason = JackServer::MissingReason(); !reason.empty()) {
        std::printf("keytrig_jack_timing_bench: skipped: %s\n", reason.c_str());
        return 0;
    }
    JackServer server;
    if (!server.Running()) {
        std::fprintf(stderr, "keytrig_jack_timing_bench: %s\n", server.Problem().c_str());
        return 1;
    }
    std::printf("%s; %d s a run\n", server.Command().c_str(), seconds);
    const struct {
        const char* title;
        int keys;
        bool fullyEnabled;
    } runs[] = {
        {"1 key at 300 BPM, every step on", 1, false},
        {"128 keys at 300 BPM, fully enabled steps", kKeyCount, true},
    };
    for (const auto& r : runs) {
        Run run;
        if (!RunKeys(r.keys, r.fullyEnabled, seconds, run)) {
            return 1;
        }
        Print(r.title, run);
    }
    return 0;
}

}  // namespace keytrig::bench

int main(int argc, char** argv) {
    return keytrig::bench::RunBenchmarks(argc, argv);
}
