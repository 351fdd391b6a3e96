// Following and sending MIDI clock. One key at 120 BPM (a step every 6 pulses, every step
// on) pressed before Start, so that its steps fall on positions 0, 6, 12... Each figure is
// the median and the worst of 20 runs with fixed seeds (the seeds move the jitter and the
// clock's phase against the ticks).
//
// - A source at 120 BPM whose pulses each arrive moved by a uniform random jitter of
//   +-1 ms: steady beats after Start, then a jump to 140 BPM: the tempo's error, lock and
//   step, and each step against its jitter-free pulse, with Clock Smoothing 0 and 2 ms.
// - Exact sources (no jitter): drops from 120 to 90, 60 and 40 BPM and a ramp from 120 to
//   80 over four bars; changes of tempo at each of the six pulse phases of a step; a
//   source that stops without Stop just before a step's pulse and comes back; and a burst
//   of pulses at 10 kHz for 2 s while the clock goes on.
// - Sending: the pulses sent under Internal at 120 BPM against their ideal times.
//
// Engine clock: the engine ticked on simulated milliseconds on virtual ports, the clock's
// input stamped at the millisecond of the tick that reads it (as PortMidi's is), and each
// step leaving at its tick, as a PortMidi output sends at once.
// JACK: the engine on its own timer and JACK ports on a jackd of the benchmark's own
// (dummy driver, 48 kHz, 256-frame periods); a source client sends each pulse at its
// frame, a recording client notes the frames of the steps and pulses that come back.
// 120 BPM is 1,000 frames a pulse. The drops and the ramp run on the engine clock only.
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
#include <functional>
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
constexpr double kTempo = 120.0;
constexpr double kStepTempo = 140.0;
constexpr int kSettleBeats = 4;  // the steady figures count from the fourth beat after Start
constexpr double kMsNs = 1e6;
constexpr double kFramesPerNs = JackServer::kSampleRate / 1e9;
constexpr double kFrameNs = 1e9 / JackServer::kSampleRate;
// PortMidi's input is stamped in whole ms when the tick reads it, half a tick after it came
// on average: without smoothing, the engine clock's steps leave that much after their
// pulses; JACK's input carries its frames.
constexpr double kEngineReadDelayNs = 0.5 * kMsNs;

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

// ---- What a run's source sends ---------------------------------------------------------

// The messages of a source, each at the time it arrives (ns from the run's origin), and of
// the pulses after Start (the positions the key's steps count) their ideal and arrival
// times. A key-down at 0 and Start at startNs come first.
struct Timeline {
    struct Message {
        double ns;
        uint8_t status;
    };
    std::vector<Message> messages;
    std::vector<double> ideal;    // of each position's pulse
    std::vector<double> arrival;  // of the same
    double nextNs;                // where the next pulse's interval starts

    explicit Timeline(double startNs) : nextNs(startNs + 5 * kMsNs) {
        messages.push_back({startNs, 0xFA});
    }
    // `count` pulses whose tempo goes in a straight line from `fromBpm` to `toBpm` (steady
    // when both are the same), each arriving `jitter()` ns off its ideal time.
    void Pulses(
        int count, double fromBpm, double toBpm,
        const std::function<double()>& jitter = [] { return 0.0; }) {
        for (int n = 0; n < count; ++n) {
            const double along = count > 1 ? static_cast<double>(n) / (count - 1) : 1;
            ideal.push_back(nextNs);
            const double at =
                std::max(nextNs + jitter(), arrival.empty() ? 0.0 : arrival.back() + 1);
            arrival.push_back(at);
            messages.push_back({at, 0xF8});
            nextNs += PeriodNs(fromBpm + (toBpm - fromBpm) * along);
        }
    }
    void Silence(double ns) { nextNs += ns; }
    // Pulses that are noise: every `spacingNs` for `ns`, beside the clock, which goes on.
    void Burst(double ns, double spacingNs) {
        for (double t = nextNs; t < nextNs + ns; t += spacingNs) {
            messages.push_back({t, 0xF8});
        }
    }
    void Sort() {
        std::stable_sort(messages.begin(), messages.end(),
                         [](const Message& a, const Message& b) { return a.ns < b.ns; });
    }
    double EndNs() const { return messages.back().ns; }
};

// What came back: when each step left (ns on the run's timeline), and the tempo the
// follower showed after each pulse of the timeline's positions.
struct Played {
    bool ok = false;
    std::vector<double> steps;
    std::vector<double> bpm;  // after each position's pulse
    double highestBpm = 0;
    double lowestBpm = 1e9;
    std::vector<double> sentPulses;  // Internal: the pulses sent
};

void PlayEveryStepAt120(KeySetting& key) {
    key.bpm = 120;
    key.msPerStep = MsPerStepFromBpm(120);
    key.part = 1;
    for (int s = 0; s < kStepCount; ++s) {
        key.steps[ParamIndex(StepParam::StepOn)][s] = 1;
    }
}

// ---- Engine clock, simulated: tick k runs at k ms ---------------------------------------

Played RunOnEngineClock(Timeline timeline, int32_t smoothingMs) {
    timeline.Sort();
    midi::VirtualPorts ports({{"Clock In", true}, {"Clock Out", false}}, 1 << 16);
    ports.SetRecordTimes(1, false);
    auto engine = std::make_unique<Engine>(ports);
    SetDefaultSettings(engine->model);
    PlayEveryStepAt120(engine->model.keySettings[kKey]);
    engine->StartWithoutTimer(0, 1, 1 << 14);
    engine->clockRuntime.inputReadDelayNs = static_cast<int64_t>(kEngineReadDelayNs);
    engine->model.clockSettings.smoothingMs = smoothingMs;
    engine->model.clockSettings.mode = ClockModeValue(ClockMode::Follow);
    ports.FeedAt(0, midi::MakeMessage(0x90, kKey, 100), 0);
    Played played;
    std::size_t next = 0;
    std::size_t pulsesBefore = 0;
    const auto endMs = static_cast<int64_t>(timeline.EndNs() / kMsNs) + 50;
    for (int64_t k = 1; k <= endMs; ++k) {
        const auto now = static_cast<double>(k) * kMsNs;
        std::size_t pulses = 0;
        for (; next < timeline.messages.size() && timeline.messages[next].ns <= now; ++next) {
            const uint8_t status = timeline.messages[next].status;
            ports.FeedAt(0, midi::MakeMessage(status, 0, 0), k * 1'000'000);  // at the tick
        }
        while (pulsesBefore + pulses < timeline.arrival.size() &&
               timeline.arrival[pulsesBefore + pulses] <= now) {
            ++pulses;
        }
        engine->Tick(k * 1'000'000);
        const double bpm = engine->clockRuntime.shownTempoMilli / 1000.0;
        for (std::size_t n = 0; n < pulses; ++n) {
            played.bpm.push_back(bpm);
        }
        pulsesBefore += pulses;
        if (bpm > 0) {
            played.highestBpm = std::max(played.highestBpm, bpm);
            played.lowestBpm = std::min(played.lowestBpm, bpm);
        }
        for (const midi::VirtualPorts::RecordedEvent& e : ports.WrittenView(1)) {
            if (midi::MessageStatus(e.message) == 0x90) {
                played.steps.push_back(now);  // sent at once, at the tick
            }
        }
        ports.ClearWritten(1);
    }
    played.ok = true;
    return played;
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
        const int64_t now = k * 1'000'000 + offset;
        engine->Tick(now);
        for (const midi::VirtualPorts::RecordedEvent& e : ports.WrittenView(1)) {
            if (midi::MessageStatus(e.message) == 0xF8) {
                errors.push_back(std::abs(static_cast<double>(now - e.dueNs)) / kMsNs);
            }
        }
        ports.ClearWritten(1);
    }
    return Percentile(errors, 0.99);
}

// ---- JACK -------------------------------------------------------------------------------

constexpr int64_t kLeadFrames = 24'000;  // the key and Start come in the first half second
constexpr int64_t kStepGapFrames = 500;  // a step's messages leave within this

bool ChooseJackPort(Engine& engine, const std::string& port, bool input) {
    const DeviceMatch match = MatchDevice("jack:" + port, input, engine.Devices());
    if (!match) {
        std::fprintf(stderr, "keytrig_clock_follow_bench: %s\n", match.error.c_str());
        return false;
    }
    engine.SelectDevice(midi::DeviceInfo(*match.device));
    return true;
}

// One engine on JACK: Follow with the timeline sent at its frames (the timeline's origin at
// kLeadFrames after the source's start), or Internal sending for `internalSeconds`.
Played RunOnJack(const Timeline* timeline, int32_t smoothingMs, double internalSeconds = 0) {
    Played played;
    JackPeer recorder("recorder", 1 << 20);
    JackClockSource source("clocksource");
    if (!recorder.Ok() || !source.Ok()) {
        std::fprintf(stderr, "keytrig_clock_follow_bench: a client cannot join the server\n");
        return played;
    }
    const ClockMode mode = timeline != nullptr ? ClockMode::Follow : ClockMode::Internal;
    std::vector<JackClockSource::Planned> plan = {{0, {0x90, kKey, 100}, 3}};
    if (timeline != nullptr) {
        Timeline sorted = *timeline;
        sorted.Sort();
        int64_t last = 0;
        for (const Timeline::Message& m : sorted.messages) {
            last = std::max<int64_t>(last + 1, kLeadFrames + std::llround(m.ns * kFramesPerNs));
            plan.push_back({last, {m.status, 0, 0}, 1});
        }
    }
    source.Plan(plan);
    midi::JackPorts jack;
    const auto engine = std::make_unique<Engine>(jack);
    engine->Start();
    engine->EditBetweenPasses([&] { PlayEveryStepAt120(engine->model.keySettings[kKey]); });
    const bool chosen = ChooseJackPort(*engine, "keytrig:midi_in", true) &&
                        ChooseJackPort(*engine, recorder.InPort(), false) &&
                        jack_connect(source.Client(), "clocksource:out", "keytrig:midi_in") == 0;
    std::vector<std::pair<int64_t, double>> tempo;  // (frame, shown BPM)
    if (chosen && engine->engineActive == 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the connection is made
        engine->EditBetweenPasses([&] {
            ClockSettings& clock = engine->model.clockSettings;
            clock.sendClock = mode == ClockMode::Internal ? 1 : 0;
            clock.smoothingMs = smoothingMs;
            clock.mode = ClockModeValue(mode);
        });
        source.Arm();
        const double seconds = timeline != nullptr
                                   ? (timeline->EndNs() + kLeadFrames * kFrameNs) / 1e9 + 1
                                   : internalSeconds;
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
        while (std::chrono::steady_clock::now() < end &&
               !(mode == ClockMode::Follow && source.Done())) {
            const double bpm = engine->clockRuntime.shownTempoMilli / 1000.0;
            tempo.emplace_back(jack_frame_time(recorder.Client()), bpm);
            if (bpm > 0) {
                played.highestBpm = std::max(played.highestBpm, bpm);
                played.lowestBpm = std::min(played.lowestBpm, bpm);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        played.ok = jack.LatencyFrames() > 0;
    }
    engine->Stop();
    if (!chosen) {
        std::fprintf(stderr, "keytrig_clock_follow_bench: the JACK ports could not be chosen\n");
    }
    const int64_t origin = source.StartFrame() + kLeadFrames;
    const auto toNs = [&](int64_t frame) { return static_cast<double>(frame - origin) * kFrameNs; };
    int64_t last = -kStepGapFrames - 1;
    for (const JackPeer::Received& r : recorder.Taken()) {
        const auto frame = static_cast<int64_t>(r.frame);
        if (r.bytes.status == 0xF8) {
            played.sentPulses.push_back(toNs(frame));
        } else if (r.bytes.status < 0xF0) {
            if (frame - last > kStepGapFrames) {
                played.steps.push_back(toNs(frame));
            }
            last = frame;
        }
    }
    // The tempo shown after each pulse: the last sample before the next pulse came in.
    if (timeline != nullptr) {
        std::size_t s = 0;
        for (std::size_t n = 0; n < timeline->arrival.size(); ++n) {
            const double nextNs = n + 1 < timeline->arrival.size() ? timeline->arrival[n + 1]
                                                                   : timeline->arrival[n] + 1e7;
            const int64_t before = origin + static_cast<int64_t>(nextNs * kFramesPerNs);
            while (s + 1 < tempo.size() && tempo[s + 1].first < before) {
                ++s;
            }
            played.bpm.push_back(tempo.empty() ? 0 : tempo[s].second);
        }
    }
    return played;
}

// ---- The figures ------------------------------------------------------------------------

// Each step against the ideal time + the latency (L, or the input's read delay without
// smoothing) of the due pulse (every sixth position) nearest it, so that a step lost to a
// loaded machine does not shift the ones after it.
std::vector<double> StepErrorsNs(const Played& played, const Timeline& timeline, double latencyNs,
                                 std::size_t fromPulse, std::size_t toPulse) {
    std::vector<double> due;
    for (std::size_t pulse = 0; pulse < timeline.ideal.size(); pulse += 6) {
        due.push_back(timeline.ideal[pulse] + latencyNs);
    }
    std::vector<double> errors;
    for (double step : played.steps) {
        const auto after = std::lower_bound(due.begin(), due.end(), step);
        auto nearest = after;
        if (after == due.end() || (after != due.begin() && step - *(after - 1) < *after - step)) {
            nearest = after - 1;
        }
        if (nearest == due.end()) {
            continue;
        }
        const auto pulse = static_cast<std::size_t>(nearest - due.begin()) * 6;
        if (pulse >= fromPulse && pulse < toPulse) {
            errors.push_back(std::abs(step - *nearest));
        }
    }
    return errors;
}

// Steps that left where no step was due, and due steps that did not leave: each step
// against the arrival of the next due pulse, within `slackNs` after it.
double ExtraOrMissing(const Played& played, const Timeline& timeline, double slackNs) {
    std::size_t due = 0;
    for (std::size_t n = 0; n < timeline.arrival.size(); n += 6) {
        ++due;
    }
    std::size_t matched = 0;
    std::size_t k = 0;
    for (std::size_t n = 0; n < timeline.arrival.size() && k < played.steps.size(); n += 6) {
        while (k < played.steps.size() && played.steps[k] < timeline.arrival[n] - 1) {
            ++k;  // a step before its pulse came: extra
        }
        if (k < played.steps.size() && played.steps[k] <= timeline.arrival[n] + slackNs) {
            ++matched;
            ++k;
        }
    }
    return static_cast<double>((played.steps.size() - matched) + (due - matched));
}

// Beats from the change until every step is within `limitNs` of its pulse's arrival.
double BeatsUntilOnTheirPulses(const Played& played, const Timeline& timeline,
                               std::size_t changePulse, double slackNs, double limitNs) {
    std::size_t lastOff = changePulse;
    for (std::size_t k = 0; k < played.steps.size(); ++k) {
        const std::size_t pulse = 6 * k;
        if (pulse < changePulse || pulse >= timeline.arrival.size()) {
            continue;
        }
        if (std::abs(played.steps[k] - timeline.arrival[pulse] - slackNs) > limitNs) {
            lastOff = pulse + 1;
        }
    }
    return static_cast<double>(lastOff - changePulse) / kPulsesPerQuarter;
}

// Steps that left at no pulse's arrival (within slack either way: a frame rounds both), from
// fromNs on: for pulses that never came.
double StepsWithoutPulse(const Played& played, const Timeline& timeline, double slackNs,
                         double fromNs) {
    std::vector<double> arrivals;
    for (const Timeline::Message& m : timeline.messages) {
        if (m.status == 0xF8) {
            arrivals.push_back(m.ns);
        }
    }
    std::sort(arrivals.begin(), arrivals.end());
    double count = 0;
    for (double step : played.steps) {
        if (step < fromNs) {
            continue;
        }
        const auto after = std::lower_bound(arrivals.begin(), arrivals.end(), step - slackNs);
        const bool came = after != arrivals.end() && *after <= step + slackNs;
        count += came ? 0 : 1;
    }
    return count;
}

struct TempoFigures {
    double errorP99 = 0;   // BPM, steady, from the fourth beat
    double lockBeats = 0;  // from Start until within 0.1 BPM for good
    double stepBeats = 0;  // from the jump until within 0.1 BPM of 140 for good
};

TempoFigures TempoOf(const Played& played, std::size_t jumpPulse) {
    TempoFigures f;
    std::vector<double> steadyErrors;
    int lastOff = -1;
    for (std::size_t n = 0; n < jumpPulse && n < played.bpm.size(); ++n) {
        const double error = std::abs(played.bpm[n] - kTempo);
        if (n >= static_cast<std::size_t>(kSettleBeats * kPulsesPerQuarter)) {
            steadyErrors.push_back(error);
        }
        if (error > 0.1) {
            lastOff = static_cast<int>(n);
        }
    }
    f.errorP99 = Percentile(steadyErrors, 0.99);
    f.lockBeats = static_cast<double>(lastOff + 1) / kPulsesPerQuarter;
    auto lastOffAfter = static_cast<int>(jumpPulse) - 1;
    for (std::size_t n = jumpPulse; n < played.bpm.size(); ++n) {
        if (std::abs(played.bpm[n] - kStepTempo) > 0.1) {
            lastOffAfter = static_cast<int>(n);
        }
    }
    f.stepBeats =
        static_cast<double>(lastOffAfter + 1 - static_cast<int>(jumpPulse)) / kPulsesPerQuarter;
    return f;
}

// Beats after `fromPulse` until the tempo shown stays within 0.1 BPM of `bpm`.
double BeatsUntilTempo(const Played& played, std::size_t fromPulse, double bpm) {
    std::size_t lastOff = fromPulse;
    for (std::size_t n = fromPulse; n < played.bpm.size(); ++n) {
        if (std::abs(played.bpm[n] - bpm) > 0.1) {
            lastOff = n + 1;
        }
    }
    return static_cast<double>(lastOff - fromPulse) / kPulsesPerQuarter;
}

// ---- The runs' timelines ----------------------------------------------------------------

// A phase off the tick's grid that the seed chooses.
double StartNs(std::mt19937& random) {
    return 200 * kMsNs + std::uniform_real_distribution<double>(0, kMsNs)(random);
}

std::function<double()> Jitter(std::mt19937& random, double ns) {
    return [&random, ns] { return std::uniform_real_distribution<double>(-ns, ns)(random); };
}

// Jittered: `steadyBeats` at 120 after Start, then `stepBeats` at 140.
Timeline JitteredTimeline(std::mt19937& random, int steadyBeats, int stepBeats) {
    Timeline t(StartNs(random));
    t.Pulses(steadyBeats * kPulsesPerQuarter, kTempo, kTempo, Jitter(random, kMsNs));
    t.Pulses(stepBeats * kPulsesPerQuarter, kStepTempo, kStepTempo, Jitter(random, kMsNs));
    return t;
}

struct Change {
    const char* name;
    double toBpm;
    int rampPulses;  // 0: a jump
};
constexpr Change kChanges[] = {
    {"drop 120 -> 90", 90, 0},
    {"drop 120 -> 60", 60, 0},
    {"drop 120 -> 40", 40, 0},
    {"ramp 120 -> 80 over 4 bars", 80, 4 * kPulsesPerBar},
};

// Exact: two beats at 120, the change, four beats at its tempo.
Timeline ChangeTimeline(std::mt19937& random, const Change& change, std::size_t& changePulse) {
    Timeline t(StartNs(random));
    t.Pulses(2 * kPulsesPerQuarter, kTempo, kTempo);
    changePulse = t.ideal.size();
    t.Pulses(change.rampPulses, kTempo, change.toBpm);
    t.Pulses(4 * kPulsesPerQuarter, change.toBpm, change.toBpm);
    return t;
}

// Exact: two beats at 120, then a change between 120 and 100 BPM (down, then up, ...) a
// beat apart, at each of the six pulse phases of a step in turn (twice): the first pulse
// at the new tempo comes `phase` pulses before a step's pulse.
Timeline PhasesTimeline(std::mt19937& random) {
    Timeline t(StartNs(random));
    double bpm = kTempo;
    for (int change = 0; change < 12; ++change) {
        const int phase = change % 6;
        const int until = 2 * kPulsesPerQuarter + (change + 1) * kPulsesPerQuarter - phase;
        t.Pulses(until - static_cast<int>(t.ideal.size()), bpm, bpm);
        bpm = bpm == kTempo ? 100 : kTempo;
    }
    t.Pulses(kPulsesPerQuarter, bpm, bpm);
    return t;
}

// Exact: two beats, a stop without Stop just before a step's pulse, a second's silence,
// two beats more (it goes on as after a Continue), two seconds of 10 kHz noise beside the
// clock, and two beats after it. burstEndPulse: the first position after the burst.
constexpr std::size_t kBeforeSilence = 2 * kPulsesPerQuarter;  // the next, 48, is a step's

Timeline SilenceAndBurstTimeline(std::mt19937& random, std::size_t& burstEndPulse) {
    Timeline t(StartNs(random));
    t.Pulses(kBeforeSilence, kTempo, kTempo);
    t.Silence(1e9);
    t.Pulses(2 * kPulsesPerQuarter, kTempo, kTempo);
    t.Burst(2e9, 1e5);
    t.Pulses(static_cast<int>(2e9 / PeriodNs(kTempo)), kTempo, kTempo);
    burstEndPulse = t.ideal.size();
    t.Pulses(2 * kPulsesPerQuarter, kTempo, kTempo);
    return t;
}

// ---- Printing ---------------------------------------------------------------------------

struct Line {
    std::string text;
    const char* unit;
    std::vector<double> values;
};

void PrintLine(const Line& line) {
    std::vector<double> v = line.values;
    if (v.empty()) {
        std::printf("%s: not measured\n", line.text.c_str());
        return;
    }
    std::sort(v.begin(), v.end());
    const double median = (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
    std::printf("%s: %.3f %s (worst %.3f)\n", line.text.c_str(), median, line.unit, v.back());
}

// The lines both clocks print, filled run by run.
struct FollowLines {
    Line tempo{"clock follow tempo error p99", "BPM", {}};
    Line lock{"clock follow lock", "beats", {}};
    Line step{"clock follow tempo step", "beats", {}};
    Line grid0{"clock follow step to the ideal grid + L p99, smoothing 0 ms", "ms", {}};
    Line grid2{"clock follow step to the ideal grid + L p99, smoothing 2 ms", "ms", {}};
    Line phases{"clock follow worst step after a change (each of the 6 pulse phases)", "", {}};
    Line exact{"clock follow phase error, exact source, p99", "", {}};
    Line silence{"clock follow steps for pulses that never came, stop without Stop", "steps", {}};
    Line burst{"clock follow steps for pulses that never came, 2 s burst at 10 kHz", "steps", {}};
    Line afterBurst{
        "clock follow after the burst: beats until the tempo is within 0.1 BPM", "beats", {}};
    Line range{"clock follow tempo shown, highest over the burst", "BPM", {}};

    std::vector<const Line*> All() const {
        return {&tempo, &lock,    &step,  &grid0,      &grid2, &phases,
                &exact, &silence, &burst, &afterBurst, &range};
    }
};

// One seeded run of the follow figures on either clock.
template <typename Run>
bool FollowRun(unsigned seed, int steadyBeats, int stepBeats, double readDelayNs,
               double phaseUnitNs, double slackNs, FollowLines& lines, const Run& run) {
    std::mt19937 random(seed);
    const Timeline jittered = JitteredTimeline(random, steadyBeats, stepBeats);
    const Timeline steady = JitteredTimeline(random, steadyBeats, 0);
    const Timeline phases = PhasesTimeline(random);
    std::size_t burstEnd = 0;
    const Timeline burst = SilenceAndBurstTimeline(random, burstEnd);
    const Played j0 = run(jittered, 0);
    const Played j2 = run(steady, 2);
    const Played p = run(phases, 0);
    const Played b = run(burst, 0);
    if (!j0.ok || !j2.ok || !p.ok || !b.ok) {
        return false;
    }
    const std::size_t jump = static_cast<std::size_t>(steadyBeats) * kPulsesPerQuarter;
    const std::size_t settle = static_cast<std::size_t>(kSettleBeats) * kPulsesPerQuarter;
    const TempoFigures tempo = TempoOf(j0, jump);
    lines.tempo.values.push_back(tempo.errorP99);
    lines.lock.values.push_back(tempo.lockBeats);
    lines.step.values.push_back(tempo.stepBeats);
    lines.grid0.values.push_back(
        Percentile(StepErrorsNs(j0, jittered, readDelayNs, settle, jump), 0.99) / kMsNs);
    lines.grid2.values.push_back(
        Percentile(StepErrorsNs(j2, steady, 2 * kMsNs, settle, steady.ideal.size()), 0.99) / kMsNs);
    const std::vector<double> phaseErrors =
        StepErrorsNs(p, phases, slackNs, 2 * kPulsesPerQuarter, phases.ideal.size());
    lines.phases.values.push_back(
        (phaseErrors.empty() ? 0 : *std::max_element(phaseErrors.begin(), phaseErrors.end())) /
        phaseUnitNs);
    lines.exact.values.push_back(
        Percentile(StepErrorsNs(p, phases, slackNs, 0, phases.ideal.size()), 0.99) / phaseUnitNs);
    // Until the pulses came back after the silence, and from there (the burst).
    const double backNs = burst.arrival[kBeforeSilence];
    Played untilBack = b;
    untilBack.steps.erase(std::remove_if(untilBack.steps.begin(), untilBack.steps.end(),
                                         [&](double s) { return s >= backNs - 1; }),
                          untilBack.steps.end());
    const double slack = 2 * slackNs + kFrameNs;
    lines.silence.values.push_back(StepsWithoutPulse(untilBack, burst, slack, 0));
    lines.burst.values.push_back(StepsWithoutPulse(b, burst, slack, backNs - 1));
    lines.afterBurst.values.push_back(BeatsUntilTempo(b, burstEnd, kTempo));
    lines.range.values.push_back(b.highestBpm);
    return true;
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
        FollowLines lines;
        lines.phases.unit = "ms";
        lines.exact.unit = "ms";
        std::vector<Line> changes;
        for (const Change& change : kChanges) {
            changes.push_back({std::string("clock follow ") + change.name +
                                   ": beats until every step is within 1 ms of its pulse",
                               "beats",
                               {}});
            changes.push_back(
                {std::string("clock follow ") + change.name + ": extra or missing steps",
                 "steps",
                 {}});
        }
        Line send{"clock send jitter p99", "ms", {}};
        for (int r = 0; r < runs; ++r) {
            const auto seed = 1000 + static_cast<unsigned>(r);
            // A step leaves at the tick that reads its pulse: at most a tick after it.
            FollowRun(seed, 48, 24, kEngineReadDelayNs, kMsNs, kEngineReadDelayNs, lines,
                      RunOnEngineClock);
            std::mt19937 random(seed);
            for (std::size_t c = 0; c < std::size(kChanges); ++c) {
                std::size_t changePulse = 0;
                const Timeline timeline = ChangeTimeline(random, kChanges[c], changePulse);
                const Played played = RunOnEngineClock(timeline, 0);
                changes[2 * c].values.push_back(BeatsUntilOnTheirPulses(
                    played, timeline, changePulse, kEngineReadDelayNs, kMsNs));
                changes[2 * c + 1].values.push_back(ExtraOrMissing(played, timeline, kMsNs));
            }
            send.values.push_back(EngineClockSendRun(2000 + static_cast<unsigned>(r)));
        }
        std::printf(
            "engine clock (virtual ports, input stamped at the tick's ms), %d runs, "
            "median (worst):\n",
            runs);
        for (const Line* line : lines.All()) {
            PrintLine(*line);
        }
        for (const Line& line : changes) {
            PrintLine(line);
        }
        PrintLine(send);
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
    FollowLines lines;
    lines.phases.unit = "frames";
    lines.exact.unit = "frames";
    Line send{"clock send jitter p99", "ms", {}};
    for (int r = 0; r < jackRuns; ++r) {
        const auto seed = 3000 + static_cast<unsigned>(r);
        // A run whose clients could not join or connect (a loaded machine) is run again.
        const auto onJack = [](const Timeline& t, int32_t smoothing) {
            Played played;
            for (int attempt = 0; attempt < 3 && !played.ok; ++attempt) {
                played = RunOnJack(&t, smoothing);
            }
            return played;
        };
        // JACK runs in real time: shorter steady and jump parts.
        if (!FollowRun(seed, 16, 12, 0, kFrameNs, 0, lines, onJack)) {
            return 1;
        }
        const Played internal = RunOnJack(nullptr, 0, 4.0);
        if (!internal.ok) {
            return 1;
        }
        // Under Internal: each pulse against the line of exact periods through them.
        std::vector<double> offsets;
        for (std::size_t n = 0; n < internal.sentPulses.size(); ++n) {
            offsets.push_back(internal.sentPulses[n] - internal.sentPulses[0] -
                              static_cast<double>(n) * PeriodNs(kTempo));
        }
        const double centre = Percentile(offsets, 0.5);
        std::vector<double> errors;
        for (double o : offsets) {
            errors.push_back(std::abs(o - centre) / kMsNs);
        }
        send.values.push_back(Percentile(errors, 0.99));
    }
    std::printf("JACK (%s), %d runs, median (worst):\n", server.Command().c_str(), jackRuns);
    for (const Line* line : lines.All()) {
        PrintLine(*line);
    }
    PrintLine(send);
    return 0;
}

}  // namespace keytrig::bench

int main(int argc, char** argv) {
    return keytrig::bench::RunBenchmarks(argc, argv);
}
