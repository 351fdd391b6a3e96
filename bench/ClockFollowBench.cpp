// Following and sending MIDI clock. A clock source at 120 BPM whose pulses each arrive
// moved by a uniform random jitter of +-1 ms; one key at 120 BPM (a step every 6 pulses,
// every step on) pressed before Start and launched on the next sixteenth. Steady beats
// after Start (48; 16 on JACK, which runs in real time), then a jump to 140 BPM (24
// beats; 12 on JACK). 20 runs with fixed seeds; each line gives the median of the 20 and
// the worst. The steady figures count from the fourth beat after Start.
//
// Engine clock: the engine ticked on simulated milliseconds on virtual ports, the clock's
// input stamped at the millisecond of the tick that reads it (as PortMidi's is), and each
// step leaving at its tick, as a PortMidi output sends at once.
// JACK: the engine on its own timer and JACK ports on a jackd of the benchmark's own
// (dummy driver, 48 kHz, 256-frame periods); a source client sends each pulse at its
// (jittered) frame, a recording client notes the frames of the steps and pulses that
// come back. 120 BPM is 1,000 frames a pulse.
// Sending: the pulses sent under Internal at 120 BPM against their ideal times.
// Prints its figures; asserts nothing.
//
//   keytrig_clock_follow_bench [--runs N] [--jack-runs N]   (20 each; 0 JACK runs skips it)

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "JackClockSource.h"
#include "JackPeer.h"
#include "JackServer.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/devices/DeviceList.h"
#include "keytrig/midi/jack/JackPorts.h"
#include "keytrig/midi/virtual/VirtualPorts.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::bench {

using namespace model;
using namespace engine;
using namespace test;

namespace {

constexpr int kRuns = 20;
constexpr int kKey = 60;
constexpr int kSteadyBeats = 48;
constexpr int kStepBeats = 24;
constexpr double kTempo = 120.0;
constexpr double kStepTempo = 140.0;
constexpr int kJackSteadyBeats = 16;  // JACK runs in real time: shorter
constexpr int kJackStepBeats = 12;
constexpr int kSettleBeats = 4;  // the steady figures count from the fourth beat after Start
constexpr int64_t kMs = 1'000'000;

double PeriodNs(double bpm) {
    return 2.5e9 / bpm;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

// The jitter-free pulses of a run: steady at 120 BPM, then 140.
struct PulsePlan {
    double startNs;
    std::vector<double> ideal;
    int jumpPulse;

    PulsePlan(double firstNs, int steadyBeats, int stepBeats) : startNs(firstNs) {
        const int steady = steadyBeats * kPulsesPerQuarter;
        jumpPulse = steady;
        double t = firstNs;
        for (int n = 0; n < steady + stepBeats * kPulsesPerQuarter; ++n) {
            ideal.push_back(t);
            t += PeriodNs(n < steady ? kTempo : kStepTempo);
        }
    }
};

// One run's figures.
struct Figures {
    double tempoP99 = 0;   // BPM
    double lockBeats = 0;  // from Start until within 0.1 BPM for good
    double stepBeats = 0;  // from the jump until within 0.1 BPM of 140 for good
    double phaseP99Ms = 0;
};

// The tempo estimate after each pulse (index: pulse) gives the tempo figures.
void TempoFigures(const std::vector<double>& bpm, const PulsePlan& plan, Figures& f) {
    std::vector<double> steadyErrors;
    int lastOff = -1;
    for (int n = 0; n < plan.jumpPulse; ++n) {
        const double error = std::abs(bpm[n] - kTempo);
        if (n >= kSettleBeats * kPulsesPerQuarter) {
            steadyErrors.push_back(error);
        }
        if (error > 0.1) {
            lastOff = n;
        }
    }
    f.tempoP99 = Percentile(steadyErrors, 0.99);
    f.lockBeats = static_cast<double>(lastOff + 1) / kPulsesPerQuarter;
    int lastOffAfter = plan.jumpPulse - 1;
    for (int n = plan.jumpPulse; n < static_cast<int>(bpm.size()); ++n) {
        if (std::abs(bpm[n] - kStepTempo) > 0.1) {
            lastOffAfter = n;
        }
    }
    f.stepBeats = static_cast<double>(lastOffAfter + 1 - plan.jumpPulse) / kPulsesPerQuarter;
}

// Steps: the n-th step belongs to pulse 6n; the steady ones from the fourth beat count.
double PhaseP99(const std::vector<double>& stepNs, const PulsePlan& plan, double scale) {
    std::vector<double> errors;
    for (std::size_t n = 0; n < stepNs.size(); ++n) {
        const std::size_t pulse = n * 6;
        if (pulse < static_cast<std::size_t>(kSettleBeats * kPulsesPerQuarter) ||
            pulse >= static_cast<std::size_t>(plan.jumpPulse)) {
            continue;
        }
        errors.push_back(std::abs(stepNs[n] - plan.ideal[pulse]) / scale);
    }
    return Percentile(errors, 0.99);
}

void PlayEveryStepAt120(KeySetting& key) {
    key.bpm = 120;
    key.msPerStep = MsPerStepFromBpm(120);
    key.part = 1;
    for (int s = 0; s < kStepCount; ++s) {
        key.steps[ParamIndex(StepParam::StepOn)][s] = 1;
    }
}

// Engine clock, simulated: tick k runs at k ms.
Figures EngineClockRun(unsigned seed) {
    midi::VirtualPorts ports({{"Clock In", true}, {"Clock Out", false}}, 1 << 16);
    ports.SetRecordTimes(1, false);
    auto engine = std::make_unique<Engine>(ports);
    SetDefaultSettings(engine->model);
    PlayEveryStepAt120(engine->model.keySettings[kKey]);
    engine->StartWithoutTimer(0, 1);
    engine->clockRuntime.inputReadDelayNs = kMs / 2;
    engine->model.clockSettings.mode = ClockModeValue(ClockMode::Follow);

    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-1e6, 1e6);
    const PulsePlan plan(210.0 * kMs + 0.37 * kMs, kSteadyBeats, kStepBeats);
    std::vector<int64_t> arrivals;
    for (double t : plan.ideal) {
        arrivals.push_back(static_cast<int64_t>(std::llround(t + jitter(random))));
    }
    std::vector<double> bpm;
    std::vector<double> steps;
    std::size_t next = 0;
    const int64_t endMs = arrivals.back() / kMs + 50;
    for (int64_t k = 1; k <= endMs; ++k) {
        const int64_t now = k * kMs;
        if (k == 50) {
            ports.FeedAt(0, midi::MakeMessage(0x90, kKey, 100), now);
        }
        if (k == 200) {
            ports.FeedAt(0, midi::MakeMessage(0xFA, 0, 0), now);
        }
        const std::size_t before = next;
        while (next < arrivals.size() && arrivals[next] <= now) {
            ports.FeedAt(0, midi::MakeMessage(0xF8, 0, 0), now);  // stamped at the tick
            ++next;
        }
        engine->Tick(now);
        for (std::size_t n = before; n < next; ++n) {
            bpm.push_back(engine->clockRuntime.clock.Bpm());
        }
        if (ports.WrittenCount(1) > 0) {
            steps.push_back(static_cast<double>(now));  // sent at once, at the tick
            ports.ClearWritten(1);
        }
    }
    Figures f;
    TempoFigures(bpm, plan, f);
    f.phaseP99Ms = PhaseP99(steps, plan, 1e6);
    return f;
}

// Internal at 120 BPM, sending: each pulse's tick against its ideal time.
double EngineClockSendRun(unsigned seed) {
    midi::VirtualPorts ports({{"Clock In", true}, {"Clock Out", false}}, 1 << 16);
    ports.SetRecordTimes(1, false);
    auto engine = std::make_unique<Engine>(ports);
    SetDefaultSettings(engine->model);
    engine->StartWithoutTimer(0, 1);
    engine->model.clockSettings.sendClock = 1;
    engine->model.clockSettings.mode = ClockModeValue(ClockMode::Internal);
    // A start off the millisecond grid, as a menu choice lands anywhere in a tick.
    const int64_t offset = static_cast<int64_t>(seed % 997) * 1000;
    std::vector<double> errors;
    for (int64_t k = 1; k <= 10'000; ++k) {
        const int64_t now = k * kMs + offset;
        engine->Tick(now);
        for (const midi::VirtualPorts::RecordedEvent& e : ports.WrittenView(1)) {
            if (midi::MessageStatus(e.message) == 0xF8) {
                errors.push_back(std::abs(static_cast<double>(now - e.dueNs)) / 1e6);
            }
        }
        ports.ClearWritten(1);
    }
    return Percentile(errors, 0.99);
}

struct Line {
    const char* text;
    const char* unit;
    std::vector<double> values;
};

void PrintLine(const Line& line) {
    std::vector<double> v = line.values;
    if (v.empty()) {
        std::printf("%s: not measured\n", line.text);
        return;
    }
    std::sort(v.begin(), v.end());
    const double median = (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
    std::printf("%s: %.3f %s (worst %.3f)\n", line.text, median, line.unit, v.back());
}

constexpr double kFramesPerNs = JackServer::kSampleRate / 1e9;
constexpr int64_t kLeadFrames = 24'000;  // the key and Start come in the first half second
constexpr int64_t kStepGapFrames = 2'000;

bool ChooseJackPort(Engine& engine, const std::string& port, bool input) {
    const DeviceMatch match = MatchDevice("jack:" + port, input, engine.Devices());
    if (!match) {
        std::fprintf(stderr, "keytrig_clock_follow_bench: %s\n", match.error.c_str());
        return false;
    }
    engine.SelectDevice(midi::DeviceInfo(*match.device));
    return true;
}

struct JackRun {
    bool ok = false;
    std::vector<int64_t> received;                  // frames of the step groups' first messages
    std::vector<int64_t> pulses;                    // frames of the F8 that came back
    std::vector<std::pair<int64_t, double>> tempo;  // (frame, followed BPM) samples
    uint32_t latency = 0;
    int64_t start = 0;
};

// One engine on JACK: `mode` Follow with the source's plan, or Internal sending.
JackRun RunOnJack(ClockMode mode, const std::vector<JackClockSource::Planned>& plan,
                  double seconds) {
    JackRun run;
    JackPeer recorder("recorder", 1 << 20);
    JackClockSource source("clocksource");
    if (!recorder.Ok() || !source.Ok()) {
        std::fprintf(stderr, "keytrig_clock_follow_bench: a client cannot join the server\n");
        return run;
    }
    source.Plan(plan);
    midi::JackPorts jack;
    const auto engine = std::make_unique<Engine>(jack);
    engine->Start();
    engine->EditBetweenPasses([&] { PlayEveryStepAt120(engine->model.keySettings[kKey]); });
    const bool chosen = ChooseJackPort(*engine, "keytrig:midi_in", true) &&
                        ChooseJackPort(*engine, recorder.InPort(), false) &&
                        jack_connect(source.Client(), "clocksource:out", "keytrig:midi_in") == 0;
    if (chosen && engine->engineActive == 1) {
        run.latency = jack.LatencyFrames();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the connection is made
        engine->EditBetweenPasses([&] {
            engine->model.clockSettings.sendClock = mode == ClockMode::Internal ? 1 : 0;
            engine->model.clockSettings.mode = ClockModeValue(mode);
        });
        source.Arm();
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
        while (std::chrono::steady_clock::now() < end &&
               !(mode == ClockMode::Follow && source.Done())) {
            const double bpm = engine->clockRuntime.shownTempoMilli / 1000.0;
            run.tempo.emplace_back(jack_frame_time(recorder.Client()), bpm);
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        run.ok = run.latency > 0;
    }
    engine->Stop();
    run.start = source.StartFrame();
    int64_t last = -kStepGapFrames - 1;
    for (const JackPeer::Received& r : recorder.Taken()) {
        const auto frame = static_cast<int64_t>(r.frame);
        if (r.bytes.status == 0xF8) {
            run.pulses.push_back(frame);
            continue;
        }
        if (r.bytes.status >= 0xF0) {
            continue;
        }
        if (frame - last > kStepGapFrames) {
            run.received.push_back(frame);
        }
        last = frame;
    }
    if (!chosen) {
        std::fprintf(stderr, "keytrig_clock_follow_bench: the JACK ports could not be chosen\n");
    }
    return run;
}

// The plan of a Follow run: the key, Start, then every pulse (jittered by up to
// jitterFrames, or exact) of `plan`, in frames from the source's start.
std::vector<JackClockSource::Planned> FollowPlan(const PulsePlan& pulses, std::mt19937& random,
                                                 double jitterFrames) {
    std::uniform_real_distribution<double> jitter(-jitterFrames, jitterFrames);
    std::vector<JackClockSource::Planned> plan;
    plan.push_back({0, {0x90, kKey, 100}, 3});
    plan.push_back({kLeadFrames - 4'800, {0xFA, 0, 0}, 1});
    int64_t last = 0;
    for (double t : pulses.ideal) {
        const double frame = t * kFramesPerNs + (jitterFrames > 0 ? jitter(random) : 0);
        last = std::max(last + 1, static_cast<int64_t>(std::llround(frame)));
        plan.push_back({last, {0xF8, 0, 0}, 1});
    }
    return plan;
}

// The followed tempo after each pulse: the last sample before the next pulse came in.
std::vector<double> SampledTempo(const JackRun& run, const PulsePlan& pulses) {
    std::vector<double> bpm;
    std::size_t s = 0;
    for (std::size_t n = 0; n < pulses.ideal.size(); ++n) {
        const double nextNs =
            n + 1 < pulses.ideal.size() ? pulses.ideal[n + 1] : pulses.ideal[n] + PeriodNs(kTempo);
        const int64_t before = run.start + static_cast<int64_t>(nextNs * kFramesPerNs);
        while (s + 1 < run.tempo.size() && run.tempo[s + 1].first < before) {
            ++s;
        }
        bpm.push_back(run.tempo.empty() ? 0 : run.tempo[s].second);
    }
    return bpm;
}

// Steps against their pulses: the cycle's tick that reads a pulse writes its step at the
// pulse's own frame.
std::vector<double> StepsInNs(const JackRun& run) {
    std::vector<double> steps;
    for (int64_t frame : run.received) {
        steps.push_back(static_cast<double>(frame - run.start) / kFramesPerNs);
    }
    return steps;
}

// Under Internal: each pulse against the line of exact periods through them.
double SendJitterMs(const std::vector<int64_t>& pulses, double periodFrames) {
    std::vector<double> offsets;
    for (std::size_t n = 0; n < pulses.size(); ++n) {
        offsets.push_back(static_cast<double>(pulses[n] - pulses[0]) -
                          static_cast<double>(n) * periodFrames);
    }
    const double centre = Percentile(offsets, 0.5);
    std::vector<double> errors;
    for (double o : offsets) {
        errors.push_back(std::abs(o - centre) / (kFramesPerNs * 1e6));
    }
    return Percentile(errors, 0.99);
}

double Seconds(const PulsePlan& plan) {
    return plan.ideal.back() / 1e9 + 1.0;
}

int ParseRuns(int argc, char** argv, int& jackRuns) {
    int runs = kRuns;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--jack-runs") == 0 && i + 1 < argc) {
            jackRuns = std::max(0, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--jack-runs N]\n", argv[0]);
            return -1;
        }
    }
    return runs;
}

}  // namespace

int RunBenchmarks(int argc, char** argv) {
    int jackRuns = kRuns;
    const int runs = ParseRuns(argc, argv, jackRuns);
    if (runs < 0) {
        return 2;
    }
    {
        Line tempo{"clock follow tempo error p99", "BPM", {}};
        Line lock{"clock follow lock", "beats", {}};
        Line step{"clock follow tempo step", "beats", {}};
        Line phase{"clock follow phase error p99", "ms", {}};
        Line send{"clock send jitter p99", "ms", {}};
        for (int r = 0; r < runs; ++r) {
            const Figures f = EngineClockRun(1000 + static_cast<unsigned>(r));
            tempo.values.push_back(f.tempoP99);
            lock.values.push_back(f.lockBeats);
            step.values.push_back(f.stepBeats);
            phase.values.push_back(f.phaseP99Ms);
            send.values.push_back(EngineClockSendRun(2000 + static_cast<unsigned>(r)));
        }
        std::printf(
            "engine clock (virtual ports, input stamped at the tick's ms), %d runs, "
            "median (worst):\n",
            runs);
        for (const Line* line : {&tempo, &lock, &step, &phase, &send}) {
            PrintLine(*line);
        }
    }
    if (jackRuns == 0) {
        return 0;
    }
    if (const std::string reason = JackServer::MissingReason(); !reason.empty()) {
        std::printf("JACK: skipped: %s\n", reason.c_str());
        return 0;
    }
    JackServer server;
    if (!server.Running()) {
        std::fprintf(stderr, "keytrig_clock_follow_bench: %s\n", server.Problem().c_str());
        return 1;
    }
    Line tempo{"clock follow tempo error p99", "BPM", {}};
    Line lock{"clock follow lock", "beats", {}};
    Line step{"clock follow tempo step", "beats", {}};
    Line phase{"clock follow phase error p99", "ms", {}};
    Line exact{"clock follow phase error, exact source, p99", "frames", {}};
    Line send{"clock send jitter p99", "ms", {}};
    const PulsePlan pulses(static_cast<double>(kLeadFrames) / kFramesPerNs, kJackSteadyBeats,
                           kJackStepBeats);
    const PulsePlan steady(static_cast<double>(kLeadFrames) / kFramesPerNs, kJackSteadyBeats, 0);
    for (int r = 0; r < jackRuns; ++r) {
        std::mt19937 random(3000 + static_cast<unsigned>(r));
        const JackRun jittered = RunOnJack(
            ClockMode::Follow, FollowPlan(pulses, random, kFramesPerNs * 1e6), Seconds(pulses));
        const JackRun exactRun =
            RunOnJack(ClockMode::Follow, FollowPlan(steady, random, 0), Seconds(steady));
        const JackRun internal = RunOnJack(ClockMode::Internal, {}, 4.0);
        if (!jittered.ok || !exactRun.ok || !internal.ok) {
            return 1;
        }
        Figures f;
        TempoFigures(SampledTempo(jittered, pulses), pulses, f);
        tempo.values.push_back(f.tempoP99);
        lock.values.push_back(f.lockBeats);
        step.values.push_back(f.stepBeats);
        phase.values.push_back(PhaseP99(StepsInNs(jittered), pulses, 1e6));
        exact.values.push_back(
            PhaseP99(StepsInNs(exactRun), steady, 1e9 / JackServer::kSampleRate));
        send.values.push_back(SendJitterMs(internal.pulses, PeriodNs(kTempo) * kFramesPerNs));
    }
    std::printf("JACK (%s), %d runs, median (worst):\n", server.Command().c_str(), jackRuns);
    for (const Line* line : {&tempo, &lock, &step, &phase, &exact, &send}) {
        PrintLine(*line);
    }
    return 0;
}

}  // namespace keytrig::bench

int main(int argc, char** argv) {
    return keytrig::bench::RunBenchmarks(argc, argv);
}
