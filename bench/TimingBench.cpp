// Step timing as a musician hears it, against the limits of this system.
//
// 1. A clock_nanosleep(TIMER_ABSTIME) loop on a 1 ms grid, and a bare PortTime callback.
// 2. The engine with virtual ports, one key at 300 BPM (50 ms steps), every step on: on
//    PortTime, on its own clock at normal priority, and on its own clock with the priority
//    it can get. Lateness of a step = write time of its first message minus the ideal time
//    of its tick on the timer's 1 ms grid (key-down tick + n x 50 ticks).
// 3. The engine on its own clock with all 128 keys playing fully enabled steps at 300 BPM.
// 4. What a jump of the wall clock does to the engine on its own clock.
//
// KEYTRIG_TIMER is set by the runs themselves; the environment's value is not used.
//
// Usage: keytrig_timing_bench [--seconds N]
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "KeySetups.h"
#include "SecondsOption.h"
#include "keytrig/clock/EngineClock.h"
#include "keytrig/clock/EngineTimer.h"
#include "keytrig/clock/PortTime.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/midi/virtual/VirtualPorts.h"
#include "keytrig/model/KeySettings.h"
#include "keytrig/model/MidiSetup.h"

// PortTime computes Pt_Time from ftime(). Defining ftime here interposes libportmidi's
// calls, which proves which clock it reads and lets the run simulate a jump of that clock.
struct timeb {
    time_t time;
    unsigned short millitm;
    short timezone;
    short dstflag;
};

namespace {
std::atomic<int64_t> ftimeShiftMs{0};
std::atomic<int64_t> ftimeCalls{0};
}  // namespace

extern "C" int ftime(struct timeb* tp) {
    using Real = int (*)(struct timeb*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ftime"));
    const int result = real(tp);
    ftimeCalls.fetch_add(1, std::memory_order_relaxed);
    const int64_t shift = ftimeShiftMs.load(std::memory_order_relaxed);
    if (shift != 0) {
        const int64_t ms = static_cast<int64_t>(tp->time) * 1000 + tp->millitm + shift;
        tp->time = static_cast<time_t>(ms / 1000);
        tp->millitm = static_cast<unsigned short>(ms % 1000);
    }
    return result;
}

// The same shift for the other wall-clock readings, to show that the engine clock reads
// none of them.
extern "C" int clock_gettime(clockid_t clock, timespec* ts) {
    using Real = int (*)(clockid_t, timespec*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
    const int result = real(clock, ts);
    const int64_t shift = ftimeShiftMs.load(std::memory_order_relaxed);
    if (result == 0 && shift != 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
        const int64_t ns =
            static_cast<int64_t>(ts->tv_sec) * 1'000'000'000 + ts->tv_nsec + shift * 1'000'000;
        ts->tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        ts->tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    return result;
}

namespace keytrig::bench {

using namespace model;
using namespace engine;
using namespace clock;
using namespace test;

namespace {

constexpr int64_t kMs = 1'000'000;  // ns
constexpr int kStepTicks = 50;      // 300 BPM

int64_t Now(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Wall clock minus steady clock, to place the virtual output's steady write times on
// PortTime's wall-clock grid.
int64_t RealtimeMinusSteady() {
    int64_t best = 0;
    int64_t bestWidth = INT64_MAX;
    for (int i = 0; i < 100; ++i) {
        const int64_t a = Now(CLOCK_MONOTONIC);
        const int64_t r = Now(CLOCK_REALTIME);
        const int64_t b = Now(CLOCK_MONOTONIC);
        if (b - a < bestWidth) {
            bestWidth = b - a;
            best = r - (a + (b - a) / 2);
        }
    }
    return best;
}

// The wall-clock millisecond at which Pt_Time was 0: PortTime's grid is every whole
// millisecond after it.
int64_t PortTimeOriginMs() {
    for (;;) {
        timeb before;
        timeb after;
        ftime(&before);
        const PtTimestamp pt = Pt_Time();
        ftime(&after);
        if (before.time == after.time && before.millitm == after.millitm) {
            return static_cast<int64_t>(before.time) * 1000 + before.millitm - pt;
        }
    }
}

struct Stats {
    double p50 = 0, p99 = 0, max = 0;
};

Stats Summarise(std::vector<double> values) {
    Stats s;
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
        return values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))];
    };
    s.p50 = at(0.50);
    s.p99 = at(0.99);
    s.max = values.back();
    return s;
}

void PrintStats(const char* what, const Stats& s) {
    std::printf("%-44s p50 %7.3f ms   p99 %7.3f ms   max %8.3f ms\n", what, s.p50, s.p99, s.max);
}

int BackToBack(const std::vector<int64_t>& times) {
    int count = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        count += times[i] - times[i - 1] < kMs / 2 ? 1 : 0;
    }
    return count;
}

// Call k (from 1) of a timer is due at origin + k ms, in the timer's clock.
std::vector<double> GridLateness(const std::vector<int64_t>& times, int64_t originNs) {
    std::vector<double> late;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const int64_t ideal = originNs + (static_cast<int64_t>(i) + 1) * kMs;
        late.push_back(static_cast<double>(times[i] - ideal) / kMs);
    }
    return late;
}

// Times of the timer calls in the timer's clock, in storage reserved up front.
class CallRecorder final : public TickObserver {
  public:
    explicit CallRecorder(std::size_t capacity, clockid_t clock = CLOCK_REALTIME)
        : clock_(clock), before_(capacity), after_(capacity) {}
    void BeforeTick() noexcept override {
        const std::size_t i = count_.load(std::memory_order_relaxed);
        if (i < before_.size()) {
            before_[i] = Now(clock_);
        }
    }
    void AfterTick() noexcept override {
        const std::size_t i = count_.load(std::memory_order_relaxed);
        if (i < after_.size()) {
            after_[i] = Now(clock_);
            count_.store(i + 1, std::memory_order_release);
        }
    }
    std::vector<int64_t> Before() const { return Prefix(before_); }
    std::vector<int64_t> After() const { return Prefix(after_); }

  private:
    std::vector<int64_t> Prefix(const std::vector<int64_t>& v) const {
        return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(count_.load())};
    }
    clockid_t clock_;
    std::vector<int64_t> before_;
    std::vector<int64_t> after_;
    std::atomic<std::size_t> count_{0};
};

CallRecorder* bareRecorder = nullptr;
void BareCallback(PtTimestamp, void*) {
    bareRecorder->BeforeTick();
    bareRecorder->AfterTick();
}

struct GridRun {
    Stats lateness;
    int backToBack = 0;
    int calls = 0;
};

GridRun BarePortTime(int seconds) {
    CallRecorder recorder(static_cast<std::size_t>(seconds) * 1100 + 100);
    bareRecorder = &recorder;
    Pt_Start(1, &BareCallback, nullptr);
    const int64_t origin = PortTimeOriginMs() * kMs;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    Pt_Stop();
    const auto times = recorder.Before();
    return {Summarise(GridLateness(times, origin)), BackToBack(times),
            static_cast<int>(times.size())};
}

GridRun NanosleepLoop(int seconds) {
    const int calls = seconds * 1000;
    std::vector<int64_t> wakes(static_cast<std::size_t>(calls));
    std::vector<double> late(static_cast<std::size_t>(calls));
    std::thread loop([&] {
        const int64_t start = (Now(CLOCK_MONOTONIC) / kMs + 1) * kMs;
        for (int k = 0; k < calls; ++k) {
            const int64_t target = start + (k + 1) * kMs;
            timespec ts{static_cast<time_t>(target / 1'000'000'000),
                        static_cast<long>(target % 1'000'000'000)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
            wakes[static_cast<std::size_t>(k)] = Now(CLOCK_MONOTONIC);
            late[static_cast<std::size_t>(k)] =
                static_cast<double>(wakes[static_cast<std::size_t>(k)] - target) / kMs;
        }
    });
    loop.join();
    return {Summarise(late), BackToBack(wakes), calls};
}

// Always refused: the engine clock at normal priority.
bool Refuse(int, std::string& why) {
    why = "not asked";
    return false;
}
constexpr PriorityRequests kNormalPriority{&Refuse, &Refuse};

enum class Timer { PortTime, ClockNormal, ClockBest };

struct EngineRun {
    std::string timer;  // what the engine ran on
    Stats stepLateness;
    double drift = 0;
    int steps = 0;
    int backToBack = 0;
    Stats tickLateness;
    Stats stepTickDuration;             // ticks that wrote steps
    Stats idleTickDuration;             // ticks that wrote nothing
    std::vector<double> stepIntervals;  // ms between consecutive steps
    int64_t droppedTicks = 0;
};

// Runs the engine through its own start, device selection and stop. `keys` keys play Part
// 1 at 300 BPM with every step on; with `fullyEnabled` also EffectSend 1 (59 writes a step).
// `during` runs on this thread while the keys play.
template <typename During>
EngineRun RunEngine(Timer timer, int seconds, int keys, bool fullyEnabled, During during) {
    setenv(kTimerSourceVariable, timer == Timer::PortTime ? "porttime" : "engine", 1);
    const bool onPortTime = timer == Timer::PortTime;
    const int messagesPerStep = fullyEnabled ? 59 : 50;
    const std::size_t capacity = static_cast<std::size_t>(keys) * messagesPerStep *
                                     (static_cast<std::size_t>(seconds) * 1000 / kStepTicks + 10) +
                                 1000;
    midi::VirtualPorts backend({{"Timing In", true}, {"Timing Out", false}}, capacity);
    const auto engine = std::make_unique<Engine>(backend);
    clock::EngineTimer& engineTimer = engine->Timer();
    engineTimer.SetPriorityRequests(timer == Timer::ClockNormal ? &kNormalPriority : nullptr);
    engine->Start();
    engine->SelectDevice(backend.Info(0));
    engine->SelectDevice(backend.Info(1));
    for (int k = 0; k < keys; ++k) {
        KeySetting& key = engine->model.keySettings[k];
        key.part = 1;
        PlayEveryStepAt300Bpm(key, fullyEnabled);
    }
    // A fresh timer start, so the recorder's call k is PortTime's call k.
    CallRecorder recorder(static_cast<std::size_t>(seconds) * 1100 + 1000,
                          onPortTime ? CLOCK_REALTIME : CLOCK_MONOTONIC);
    engine->Hold();
    engineTimer.Stop();
    engineTimer.SetTickObserver(&recorder);
    engineTimer.Start();
    const int64_t origin =
        onPortTime ? PortTimeOriginMs() * kMs : engineTimer.Clock().GridOriginNs();
    const std::string description = engineTimer.Description();
    const int64_t droppedBefore = engineTimer.Clock().DroppedTicks();
    engine->Release();
    // The virtual output's write times are steady, which is the engine clock's own.
    const int64_t toRealtime = onPortTime ? RealtimeMinusSteady() : 0;
    for (int k = 0; k < keys; ++k) {
        backend.Feed(0, midi::MakeMessage(0x90, k, 100));
    }
    during();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    engine->Hold();
    engineTimer.Stop();
    const int64_t droppedAfter = engineTimer.Clock().DroppedTicks();
    engineTimer.SetTickObserver(nullptr);
    engineTimer.Start();
    engine->Stop();
    ftimeShiftMs = 0;
    unsetenv(kTimerSourceVariable);

    EngineRun run;
    run.timer = description;
    run.droppedTicks = droppedAfter - droppedBefore;
    const auto before = recorder.Before();
    const auto after = recorder.After();
    const auto written = backend.Written(1);
    const std::size_t perTick = static_cast<std::size_t>(keys) * messagesPerStep;
    run.backToBack = BackToBack(before);
    run.tickLateness = Summarise(GridLateness(before, origin));
    if (written.size() < perTick) {
        return run;
    }
    // The key-down tick is the call in which the first message was written.
    const int64_t first = written[0].timeNs + toRealtime;
    std::size_t k0 = 0;
    while (k0 + 1 < after.size() && after[k0] < first) {
        ++k0;
    }
    std::vector<double> late;
    std::vector<double> stepDurations;
    std::vector<bool> stepTick(before.size(), false);
    for (std::size_t n = 0; (n + 1) * perTick <= written.size(); ++n) {
        const int64_t start = written[n * perTick].timeNs + toRealtime;
        const int64_t end = written[(n + 1) * perTick - 1].timeNs + toRealtime;
        const int64_t ideal = origin + (static_cast<int64_t>(k0 + n * kStepTicks) + 1) * kMs;
        late.push_back(static_cast<double>(start - ideal) / kMs);
        stepDurations.push_back(static_cast<double>(end - start) / kMs);
        if (n > 0) {
            run.stepIntervals.push_back(
                static_cast<double>(start - (written[(n - 1) * perTick].timeNs + toRealtime)) /
                kMs);
        }
        if (k0 + n * kStepTicks < stepTick.size()) {
            stepTick[k0 + n * kStepTicks] = true;
        }
    }
    std::vector<double> idle;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!stepTick[i]) {
            idle.push_back(static_cast<double>(after[i] - before[i]) / kMs);
        }
    }
    run.steps = static_cast<int>(late.size());
    run.stepLateness = Summarise(late);
    run.drift = late.back() - late.front();
    run.stepTickDuration = Summarise(stepDurations);
    run.idleTickDuration = Summarise(idle);
    return run;
}

void PrintEngine(const char* title, const EngineRun& run) {
    std::printf("%s: %d steps\n  timer: %s\n", title, run.steps, run.timer.c_str());
    PrintStats("  step lateness", run.stepLateness);
    std::printf("  drift (last step - first step)               %7.3f ms\n", run.drift);
    PrintStats("  timer call lateness on the 1 ms grid", run.tickLateness);
    std::printf("  back-to-back calls (< 0.5 ms apart)          %d\n", run.backToBack);
    std::printf("  ticks dropped after late wakes               %lld\n",
                static_cast<long long>(run.droppedTicks));
    PrintStats("  duration of ticks that play steps", run.stepTickDuration);
    PrintStats("  duration of the other ticks", run.idleTickDuration);
}

}  // namespace

int RunBenchmarks(int argc, char** argv) {
    const std::optional<int> parsed = ParseSecondsOption(argc, argv, 20);
    if (!parsed) {
        return 2;
    }
    const int seconds = *parsed;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("Each run lasts %d s.\n\n", seconds);

    const GridRun nanosleepRun = NanosleepLoop(seconds);
    PrintStats("clock_nanosleep(TIMER_ABSTIME) loop", nanosleepRun.lateness);
    std::printf("  back-to-back wakes (< 0.5 ms apart)          %d of %d\n\n",
                nanosleepRun.backToBack, nanosleepRun.calls);

    const int64_t ftimeBefore = ftimeCalls.load();
    const GridRun bare = BarePortTime(seconds);
    PrintStats("bare PortTime callback", bare.lateness);
    std::printf("  back-to-back calls (< 0.5 ms apart)          %d of %d\n", bare.backToBack,
                bare.calls);
    std::printf("  ftime() calls made by PortTime meanwhile     %lld\n\n",
                static_cast<long long>(ftimeCalls.load() - ftimeBefore));

    const EngineRun onPortTime = RunEngine(Timer::PortTime, seconds, 1, false, [] {});
    PrintEngine("engine on PortTime, one key at 300 BPM, every step on", onPortTime);
    std::printf("\n");

    const EngineRun normal = RunEngine(Timer::ClockNormal, seconds, 1, false, [] {});
    PrintEngine("engine on its own clock at normal priority, one key at 300 BPM", normal);
    std::printf("\n");

    const EngineRun best = RunEngine(Timer::ClockBest, seconds, 1, false, [] {});
    PrintEngine("engine on its own clock with the priority it can get, one key at 300 BPM", best);
    std::printf("\n");

    const EngineRun all = RunEngine(Timer::ClockBest, seconds, 128, true, [] {});
    PrintEngine(
        "engine on its own clock, 128 keys at 300 BPM, fully enabled steps (7,552 "
        "writes a step)",
        all);
    std::printf("\n");

    // Wall clock jumps while one key plays: +300 ms after 1 s, then -600 ms after 2 s.
    const EngineRun jumped = RunEngine(Timer::ClockBest, 3, 1, false, [] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ftimeShiftMs = 300;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ftimeShiftMs = -300;
    });
    const auto [shortest, longest] =
        std::minmax_element(jumped.stepIntervals.begin(), jumped.stepIntervals.end());
    std::printf(
        "engine on its own clock; wall clock moved +300 ms, then -600 ms, while one key "
        "played 50 ms steps:\n");
    std::printf("  shortest step interval %.3f ms, back-to-back calls %d\n",
                jumped.stepIntervals.empty() ? 0.0 : *shortest, jumped.backToBack);
    std::printf("wall-clock step: longest step interval %.3f ms\n\n",
                jumped.stepIntervals.empty() ? 0.0 : *longest);

    std::printf("bare PortTime / clock_nanosleep: p99 %.2f x, max %.2f x\n",
                bare.lateness.p99 / nanosleepRun.lateness.p99,
                bare.lateness.max / nanosleepRun.lateness.max);
    std::printf("engine on PortTime / bare PortTime: p99 %.3f x\n",
                onPortTime.stepLateness.p99 / bare.lateness.p99);
    std::printf("max ratio engine/porttime: %.3f\n", normal.stepLateness.max / bare.lateness.max);
    std::printf("p99 ratio engine/porttime: %.3f\n", normal.stepLateness.p99 / bare.lateness.p99);
    std::printf("p99 ratio engine/clock_nanosleep: %.3f\n",
                normal.stepLateness.p99 / nanosleepRun.lateness.p99);
    return 0;
}

}  // namespace keytrig::bench

int main(int argc, char** argv) {
    return keytrig::bench::RunBenchmarks(argc, argv);
}
