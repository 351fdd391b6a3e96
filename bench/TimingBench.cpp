// Step timing as a musician hears it, against the limits of this system.
//
// 1. A clock_nanosleep(TIMER_ABSTIME) loop on a 1 ms grid, and a bare PortTime callback.
// 2. The engine with virtual ports, one key at 300 BPM (50 ms steps), every step on: on
//    PortTime, on its own clock at normal priority, and on its own clock with the priority
//    it can get. Lateness of a step = write time of its first message minus the ideal time
//    of its tick on the timer's 1 ms grid (key-down tick + n x 50 ticks).
// 3. The engine on its own clock with all 128 keys playing fully enabled steps at 300 BPM.
// 4. What a jump of the wall clock does to the engine on its own clock.
// 5. The window's load on the tick's core: a thread at normal priority pinned there makes
//    10,000 step-range edits and asks for 1,000 repaints a second while one key plays at
//    300 BPM, with the tick try-locking the engine lock (a busy tick's pass runs in the
//    next tick) and with the tick waiting on it (priority inheritance); beside each run,
//    on that core at the tick's priority, a clock_nanosleep loop half a tick off the
//    engine's grid. Then both designs again with a CPU-bound thread at normal priority
//    also on that core. Then the Pattern Editor's load: 1,000 single-key edits a second
//    (a stroke over the measured key's steps, between two passes) from that thread.
// 6. The --stats meter: ten simulated minutes of ticks exactly on the steady clock's grid
//    through a meter whose counter's rate starts 20 ppm off (all it reports is drift), and
//    the real fast clock's distance from CLOCK_MONOTONIC over a few seconds.
// 7. The clock thread's CPU time while the engine cannot run (no device open): parked, and
//    waking every millisecond to a tick that returns at once, as it did before parking.
//
// KEYTRIG_TIMER is set by the runs themselves; the environment's value is not used.
//
// Usage: keytrig_timing_bench [--seconds N]
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KeySetups.h"
#include "SecondsOption.h"
#include "keytrig/clock/EngineClock.h"
#include "keytrig/clock/EngineTimer.h"
#include "keytrig/clock/FastClock.h"
#include "keytrig/clock/PortTime.h"
#include "keytrig/clock/RealtimePriority.h"
#include "keytrig/clock/TickMeter.h"
#include "keytrig/engine/Engine.h"
#include "keytrig/engine/tick/RepaintSignal.h"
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

// Times of the timer calls in the timer's clock, and which calls found the engine lock
// taken, in storage reserved up front.
class CallRecorder final : public TickObserver {
  public:
    // With an engine lock, which calls found it taken is noted too.
    CallRecorder(const EngineLock* engineLock, std::size_t capacity,
                 clockid_t clock = CLOCK_REALTIME)
        : engineLock_(engineLock),
          clock_(clock),
          before_(capacity),
          after_(capacity),
          busy_(capacity) {}
    void BeforeTick() noexcept override {
        const std::size_t i = count_.load(std::memory_order_relaxed);
        if (i < before_.size()) {
            busyBefore_ = engineLock_ != nullptr ? engineLock_->BusyTicks() : 0;
            before_[i] = Now(clock_);
        }
    }
    void AfterTick() noexcept override {
        const std::size_t i = count_.load(std::memory_order_relaxed);
        if (i < after_.size()) {
            after_[i] = Now(clock_);
            busy_[i] = engineLock_ != nullptr && engineLock_->BusyTicks() != busyBefore_ ? 1 : 0;
            count_.store(i + 1, std::memory_order_release);
        }
    }
    std::vector<int64_t> Before() const { return Prefix(before_); }
    std::vector<int64_t> After() const { return Prefix(after_); }
    std::vector<char> Busy() const { return Prefix(busy_); }

  private:
    template <typename T>
    std::vector<T> Prefix(const std::vector<T>& v) const {
        return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(count_.load())};
    }
    const EngineLock* engineLock_;
    clockid_t clock_;
    std::vector<int64_t> before_;
    std::vector<int64_t> after_;
    std::vector<char> busy_;
    uint64_t busyBefore_ = 0;  // the timer thread's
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
    CallRecorder recorder(nullptr, static_cast<std::size_t>(seconds) * 1100 + 100);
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
    int lateSteps = 0;  // steps more than half a tick late
    // Ticks that found the engine lock taken: when their pass had run, against their
    // ideal time (a deferred pass runs in the next tick that gets the lock).
    int busyTicks = 0;
    Stats busyPassDone;
};

// Runs the engine through its own start, device selection and stop. `keys` keys play Part
// 1 at 300 BPM with every step on; with `fullyEnabled` also EffectSend 1 (59 writes a step).
// `during` runs on this thread while the keys play, `whenPlayed` once they have played; the
// tick takes the engine lock as `locking` says.
template <typename During>
EngineRun RunEngine(Timer timer, int seconds, int keys, bool fullyEnabled, During during,
                    const std::function<void()>& whenPlayed = {},
                    EngineLock::PassLocking locking = EngineLock::PassLocking::Wait) {
    setenv(kTimerSourceVariable, timer == Timer::PortTime ? "porttime" : "engine", 1);
    const bool onPortTime = timer == Timer::PortTime;
    const int messagesPerStep = fullyEnabled ? 59 : 50;
    const std::size_t capacity = static_cast<std::size_t>(keys) * messagesPerStep *
                                     (static_cast<std::size_t>(seconds) * 1000 / kStepTicks + 10) +
                                 1000;
    midi::VirtualPorts backend({{"Timing In", true}, {"Timing Out", false}}, capacity);
    const auto engine = std::make_unique<Engine>(backend);
    clock::EngineTimer& engineTimer = engine->Timer();
    engine->engineLock.SetPassLocking(locking);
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
    CallRecorder recorder(&engine->engineLock, static_cast<std::size_t>(seconds) * 1100 + 1000,
                          onPortTime ? CLOCK_REALTIME : CLOCK_MONOTONIC);
    engine->Hold();
    engineTimer.Stop();
    engineTimer.SetTickObserver(&recorder);
    engineTimer.Start();
    const std::string description = engineTimer.Description();
    const int64_t droppedBefore = engineTimer.Clock().DroppedTicks();
    engine->Release();
    // The held engine's clock may have parked: it anchors its grid again as it comes back,
    // before the first call.
    while (!onPortTime && recorder.Before().empty()) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const int64_t origin =
        onPortTime ? PortTimeOriginMs() * kMs : engineTimer.Clock().GridOriginNs();
    // The virtual output's write times are steady, which is the engine clock's own.
    const int64_t toRealtime = onPortTime ? RealtimeMinusSteady() : 0;
    for (int k = 0; k < keys; ++k) {
        backend.Feed(0, midi::MakeMessage(0x90, k, 100));
    }
    during(*engine);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    if (whenPlayed) {
        whenPlayed();
    }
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
    const std::vector<char> busy = recorder.Busy();
    const bool deferred = locking == EngineLock::PassLocking::TryAndDefer;
    std::vector<double> busyDone;
    for (std::size_t i = 0; i < busy.size(); ++i) {
        if (busy[i] == 0) {
            continue;
        }
        std::size_t ran = i;
        while (deferred && ran < busy.size() && busy[ran] != 0) {
            ++ran;
        }
        if (ran < after.size()) {
            const int64_t ideal = origin + (static_cast<int64_t>(i) + 1) * kMs;
            busyDone.push_back(static_cast<double>(after[ran] - ideal) / kMs);
        }
    }
    run.busyTicks = static_cast<int>(std::count(busy.begin(), busy.end(), 1));
    run.busyPassDone = Summarise(busyDone);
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
    run.lateSteps = static_cast<int>(
        std::count_if(late.begin(), late.end(), [](double ms) { return ms > 0.5; }));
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

// The window's load on one core.
constexpr int64_t kEditPeriodNs = 100'000;  // 10,000 edits a second
constexpr int kEditsPerRepaint = 10;        // 1,000 repaint requests a second
constexpr int kMeasuredKey = 0;             // the key RunEngine plays
constexpr int64_t kMaxEditBacklogNs = 10 * kMs;

// The core the tick and the load share: the last one this process may use.
int LoadCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    for (int cpu = CPU_SETSIZE - 1; cpu > 0; --cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            return cpu;
        }
    }
    return 0;
}

void PinCallingThread(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

// Threads started from the calling thread meanwhile (the engine clock's) inherit the core.
class PinnedScope {
  public:
    explicit PinnedScope(int cpu) {
        pthread_getaffinity_np(pthread_self(), sizeof saved_, &saved_);
        PinCallingThread(cpu);
    }
    ~PinnedScope() { pthread_setaffinity_np(pthread_self(), sizeof saved_, &saved_); }
    PinnedScope(const PinnedScope&) = delete;
    PinnedScope& operator=(const PinnedScope&) = delete;

  private:
    cpu_set_t saved_;
};

// ChangeStepRange's work through the same edit interface, under the engine lock, less
// the restart of the measured key (every step-range change starts every key over, which
// would restart the key at every edit): the range is set to what it is and every other
// key starts over.
void StepRangeEditKeepingTheMeasuredKey(Engine& engine) {
    engine.EditBetweenPasses([&engine] {
        PatternSettings& patternSettings = engine.model.patternSettings;
        const int32_t start = patternSettings.startStep;
        const int32_t end = patternSettings.endStep;
        patternSettings.startStep = start;
        patternSettings.endStep = end;
        for (int k = 0; k < kKeyCount; ++k) {
            if (k != kMeasuredKey) {
                ResetKeyCounters(engine.model.keySettings[k], start);
            }
        }
    });
}

// The Pattern Editor's edit of one key as its grid writes it (PatternGrid::Write): a
// stroke of a few cells of the measured key, between two passes.
void EditorStrokeOfTheMeasuredKey(Engine& engine) {
    KeySetting& key = engine.model.keySettings[kMeasuredKey];
    engine.EditBetweenPasses([&key] {
        constexpr int kFilter = ParamIndex(StepParam::Filter);
        for (int step = 0; step < 8; ++step) {
            key.steps[kFilter][step] = (key.steps[kFilter][step] + 1 + step) % 128;
        }
    });
}

// The engine's repaint requests raise the window's signal.
class RepaintOnSignal final : public EngineCallbacks {
  public:
    explicit RepaintOnSignal(RepaintSignal& signal) : signal_(signal) {}
    void RepaintWanted() noexcept override { signal_.Request(); }

  private:
    RepaintSignal& signal_;
};

// A thread at normal priority on `cpu` that does what the window's thread does at its
// busiest: edits and repaint requests at fixed rates, and takes the repaints the signal
// wakes it for. With `hog`, a second thread at normal priority spins on the same core.
class WindowLoad {
  public:
    struct Counts {
        int64_t edits = 0, repaints = 0, taken = 0;
        double seconds = 0;
    };

    WindowLoad(Engine& engine, int cpu, bool hog, int64_t editPeriodNs = kEditPeriodNs,
               void (*edit)(Engine&) = &StepRangeEditKeepingTheMeasuredKey)
        : engine_(engine), cpu_(cpu), editPeriodNs_(editPeriodNs), edit_(edit) {
        engine_.SetCallbacks(&callbacks_);
        window_ = std::thread([this] { Run(); });
        if (hog) {
            hog_ = std::thread([this] {
                PinCallingThread(cpu_);
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~WindowLoad() { Stop(); }
    WindowLoad(const WindowLoad&) = delete;
    WindowLoad& operator=(const WindowLoad&) = delete;

    Counts Stop() {
        stop_ = true;
        for (std::thread* t : {&window_, &hog_}) {
            if (t->joinable()) {
                t->join();
            }
        }
        engine_.SetCallbacks(nullptr);
        return counts_;
    }

  private:
    void Run() {
        PinCallingThread(cpu_);
        const int64_t start = Now(CLOCK_MONOTONIC);
        int64_t next = start + editPeriodNs_;
        pollfd wake{signal_.fd(), POLLIN, 0};
        while (!stop_.load(std::memory_order_relaxed)) {
            const timespec until{static_cast<time_t>(next / 1'000'000'000),
                                 static_cast<long>(next % 1'000'000'000)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
            const int64_t now = Now(CLOCK_MONOTONIC);
            if (now - next > kMaxEditBacklogNs) {
                next = now;  // stalled too long: the edits missed are not made up
            }
            for (; next <= now; next += editPeriodNs_) {
                edit_(engine_);
                if (++counts_.edits % kEditsPerRepaint == 0) {
                    engine_.RequestRepaint();
                    ++counts_.repaints;
                }
            }
            if (poll(&wake, 1, 0) == 1 && signal_.Take()) {
                ++counts_.taken;
            }
        }
        counts_.seconds = static_cast<double>(Now(CLOCK_MONOTONIC) - start) / 1e9;
    }

    Engine& engine_;
    int cpu_;
    int64_t editPeriodNs_;
    void (*edit_)(Engine&);
    RepaintSignal signal_;
    RepaintOnSignal callbacks_{signal_};
    std::atomic<bool> stop_{false};
    Counts counts_;
    std::thread window_;
    std::thread hog_;
};

void PrintLoad(const WindowLoad::Counts& c) {
    const double s = c.seconds > 0 ? c.seconds : 1;
    std::printf("  window's load: %.0f edits/s, %.0f repaint requests/s, %.0f repaints taken/s\n",
                static_cast<double>(c.edits) / s, static_cast<double>(c.repaints) / s,
                static_cast<double>(c.taken) / s);
}

// A bare clock_nanosleep loop on `cpu` at the priority the engine clock asks for, beside
// the engine while it lives: it sleeps to the points half a tick after the engine clock's
// grid points, so the two never wake together, and sees the same moments of the machine.
class ReferenceLoop {
  public:
    ReferenceLoop(int cpu, int64_t gridOriginNs, std::size_t capacity) : late_(capacity) {
        thread_ = std::thread([this, cpu, gridOriginNs] {
            PinCallingThread(cpu);
            priority_ = RaiseCallingThread(kSystemPriorityRequests, kClockRealtimePriority);
            int64_t target = gridOriginNs + kMs / 2;
            while (target < Now(CLOCK_MONOTONIC)) {
                target += kMs;
            }
            for (; count_ < late_.size() && !stop_.load(std::memory_order_relaxed);
                 ++count_, target += kMs) {
                const timespec until{static_cast<time_t>(target / 1'000'000'000),
                                     static_cast<long>(target % 1'000'000'000)};
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
                late_[count_] = static_cast<double>(Now(CLOCK_MONOTONIC) - target) / kMs;
            }
        });
    }
    ~ReferenceLoop() { Stop(); }
    ReferenceLoop(const ReferenceLoop&) = delete;
    ReferenceLoop& operator=(const ReferenceLoop&) = delete;

    // The wake lateness; the priority it ran at.
    Stats Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return Summarise({late_.begin(), late_.begin() + static_cast<std::ptrdiff_t>(count_)});
    }
    ClockPriority priority() const { return priority_.priority; }

  private:
    std::vector<double> late_;
    std::size_t count_ = 0;
    std::atomic<bool> stop_{false};
    PriorityOutcome priority_;
    std::thread thread_;
};

struct EditedRun {
    EngineRun engine;
    Stats loop;  // the reference loop beside it
};

// The engine on its own clock with the priority it can get, its thread, the window's load
// and the reference loop on `cpu`, the tick taking the engine lock as `locking` says.
EditedRun RunEngineUnderEdits(int seconds, int cpu, EngineLock::PassLocking locking, bool hog,
                              const char* title, int64_t editPeriodNs = kEditPeriodNs,
                              void (*edit)(Engine&) = &StepRangeEditKeepingTheMeasuredKey) {
    std::optional<WindowLoad> load;
    std::optional<ReferenceLoop> loop;
    WindowLoad::Counts counts;
    EditedRun run;
    {
        const PinnedScope pinned(cpu);
        run.engine = RunEngine(
            Timer::ClockBest, seconds, 1, false,
            [&](Engine& engine) {
                load.emplace(engine, cpu, hog, editPeriodNs, edit);
                loop.emplace(cpu, engine.Timer().Clock().GridOriginNs(),
                             static_cast<std::size_t>(seconds) * 1000 + 1000);
            },
            [&] {
                run.loop = loop->Stop();
                counts = load->Stop();
                load.reset();
            },
            locking);
    }
    PrintEngine(title, run.engine);
    PrintLoad(counts);
    std::printf("  steps more than 0.5 ms late                  %d\n", run.engine.lateSteps);
    std::printf("  ticks that found the engine lock taken       %d\n", run.engine.busyTicks);
    if (run.engine.busyTicks > 0) {
        PrintStats("  their passes done, after their ideal time", run.engine.busyPassDone);
    }
    std::printf("  clock_nanosleep loop beside it, on core %d at %s:\n", cpu,
                PriorityText(loop->priority()));
    PrintStats("  wake lateness", run.loop);
    std::printf("\n");
    return run;
}

int64_t simulatedSteadyNs = 0;
int64_t SimulatedSteady() {
    return simulatedSteadyNs;
}
uint64_t SimulatedCounter() {
    return static_cast<uint64_t>(simulatedSteadyNs) * 3;  // 3 GHz
}

// The largest lateness the meter reports for ten minutes of ticks that are all on time,
// its counter's rate first taken `ppm` off.
double SimulatedMeterDriftMs(double ppm) {
    simulatedSteadyNs = 1'000'000'000'000;
    const std::atomic<uint64_t> none{0};
    const FastClock fast({&SimulatedCounter, &SimulatedSteady}, (1.0 + ppm * 1e-6) / 3.0);
    TickMeter meter({&none, &none}, fast);
    meter.TimerStarted();
    for (int i = 0; i < 600'000; ++i) {
        simulatedSteadyNs += kMs;
        meter.BeforeTick();
        meter.AfterTick();
    }
    return meter.Take().latenessMaxMs;
}

// The real fast clock against CLOCK_MONOTONIC, read between two readings of it every
// millisecond (a pair more than 5 us apart is left out): the largest distance in the
// first second (the 5 ms calibration's rate) and after it (re-anchored), in us.
struct FastClockDistance {
    double firstSecondUs = 0;
    double afterUs = 0;
};
FastClockDistance MeasureFastClockDistance(int seconds) {
    const FastClock fast;
    int64_t worst[2] = {0, 0};
    const int64_t start = Now(CLOCK_MONOTONIC);
    const int64_t end = start + seconds * 1'000'000'000LL;
    for (int64_t now = start; now < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int64_t a = Now(CLOCK_MONOTONIC);
        const int64_t f = fast.NowNs();
        now = Now(CLOCK_MONOTONIC);
        if (now - a <= 5'000) {
            int64_t& w = worst[now - start < 1'000'000'000 ? 0 : 1];
            w = std::max(w, std::abs(f - (a + now) / 2));
        }
    }
    return {static_cast<double>(worst[0]) / 1e3, static_cast<double>(worst[1]) / 1e3};
}

int64_t ProcessCpuNs() {
    return Now(CLOCK_PROCESS_CPUTIME_ID);
}

// The process's CPU time over `seconds` while an engine with no device open runs its clock
// (this thread sleeps), in percent of a core: parked, or woken every millisecond.
double IdleEngineCpuPercent(bool parked, int seconds) {
    midi::VirtualPorts backend({{"Idle In", true}, {"Idle Out", false}});
    Engine engine(backend);
    EngineTimer wakingTimer(
        [](void* e, int64_t idealNs) { static_cast<Engine*>(e)->Tick(idealNs); }, &engine);
    if (parked) {
        engine.Start();
    } else {
        wakingTimer.Start();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int64_t cpu0 = ProcessCpuNs();
    const int64_t t0 = Now(CLOCK_MONOTONIC);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const int64_t cpu1 = ProcessCpuNs();
    const int64_t t1 = Now(CLOCK_MONOTONIC);
    wakingTimer.Stop();
    engine.Stop();
    return 100.0 * static_cast<double>(cpu1 - cpu0) / static_cast<double>(t1 - t0);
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

    const EngineRun onPortTime = RunEngine(Timer::PortTime, seconds, 1, false, [](Engine&) {});
    PrintEngine("engine on PortTime, one key at 300 BPM, every step on", onPortTime);
    std::printf("\n");

    const EngineRun normal = RunEngine(Timer::ClockNormal, seconds, 1, false, [](Engine&) {});
    PrintEngine("engine on its own clock at normal priority, one key at 300 BPM", normal);
    std::printf("\n");

    const EngineRun best = RunEngine(Timer::ClockBest, seconds, 1, false, [](Engine&) {});
    PrintEngine("engine on its own clock with the priority it can get, one key at 300 BPM", best);
    std::printf("\n");

    const EngineRun all = RunEngine(Timer::ClockBest, seconds, 128, true, [](Engine&) {});
    PrintEngine(
        "engine on its own clock, 128 keys at 300 BPM, fully enabled steps (7,552 "
        "writes a step)",
        all);
    std::printf("\n");

    // Wall clock jumps while one key plays: +300 ms after 1 s, then -600 ms after 2 s.
    const EngineRun jumped = RunEngine(Timer::ClockBest, 3, 1, false, [](Engine&) {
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

    const int core = LoadCore();
    using Locking = EngineLock::PassLocking;
    constexpr Locking used = Locking::Wait;  // how the engine's tick takes the lock
    const EditedRun deferred = RunEngineUnderEdits(
        seconds, core, Locking::TryAndDefer, false,
        "engine under edits on its core, the tick try-locks and defers a busy pass");
    const EditedRun waited = RunEngineUnderEdits(
        seconds, core, Locking::Wait, false,
        "engine under edits on its core, the tick waits on the lock (priority inheritance)");
    RunEngineUnderEdits(seconds, core, Locking::TryAndDefer, true,
                        "the same with a CPU-bound thread on the core, try-lock and defer");
    RunEngineUnderEdits(seconds, core, Locking::Wait, true,
                        "the same with a CPU-bound thread on the core, waiting on the lock");
    const EditedRun editor = RunEngineUnderEdits(
        seconds, core, used, false,
        "engine while the Pattern Editor makes 1,000 single-key edits a second on its core",
        1'000'000, &EditorStrokeOfTheMeasuredKey);
    const EditedRun& kept = used == Locking::Wait ? waited : deferred;
    const EditedRun& other = used == Locking::Wait ? deferred : waited;

    const double fastDrift = SimulatedMeterDriftMs(20.0);
    const double slowDrift = SimulatedMeterDriftMs(-20.0);
    std::printf(
        "the --stats meter, 10 simulated minutes of on-time ticks, counter rate first "
        "20 ppm off:\n");
    std::printf(
        "  largest lateness reported: %.3f ms (20 ppm fast), %.3f ms (20 ppm slow); "
        "without re-anchoring 12 ms\n",
        fastDrift, slowDrift);
    const int distanceSeconds = std::clamp(seconds, 2, 5);
    const FastClockDistance distance = MeasureFastClockDistance(distanceSeconds);
    std::printf(
        "  real fast clock vs CLOCK_MONOTONIC over %d s: largest distance %.1f us in "
        "the first second, %.1f us after it\n\n",
        distanceSeconds, distance.firstSecondUs, distance.afterUs);

    const int idleSeconds = std::max(2, seconds / 2);
    const double parkedCpu = IdleEngineCpuPercent(true, idleSeconds);
    const double wakingCpu = IdleEngineCpuPercent(false, idleSeconds);

    std::printf("stats meter drift over 10 min: %.3f ms\n", std::max(fastDrift, slowDrift));
    std::printf(
        "idle engine clock CPU over %d s, no device open: parked %.3f %%, waking every "
        "1 ms %.3f %% of a core\n",
        idleSeconds, parkedCpu, wakingCpu);
    std::printf("bare PortTime / clock_nanosleep: p99 %.2f x, max %.2f x\n",
                bare.lateness.p99 / nanosleepRun.lateness.p99,
                bare.lateness.max / nanosleepRun.lateness.max);
    std::printf("engine on PortTime / bare PortTime: p99 %.3f x\n",
                onPortTime.stepLateness.p99 / bare.lateness.p99);
    std::printf("max ratio engine/porttime: %.3f\n", normal.stepLateness.max / bare.lateness.max);
    std::printf("p99 ratio engine/porttime: %.3f\n", normal.stepLateness.p99 / bare.lateness.p99);
    std::printf("p99 ratio engine/clock_nanosleep: %.3f\n",
                normal.stepLateness.p99 / nanosleepRun.lateness.p99);
    std::printf("p99 ratio engine under edits, %s/clock_nanosleep: %.3f\n",
                used == Locking::Wait ? "try-lock and defer" : "waiting on the lock",
                other.engine.stepLateness.p99 / other.loop.p99);
    std::printf("p99 ratio engine under edits/clock_nanosleep: %.3f\n",
                kept.engine.stepLateness.p99 / kept.loop.p99);
    std::printf("p99 ratio engine under 1,000 Pattern Editor edits/s/clock_nanosleep: %.3f\n",
                editor.engine.stepLateness.p99 / editor.loop.p99);
    return 0;
}

}  // namespace keytrig::bench

int main(int argc, char** argv) {
    return keytrig::bench::RunBenchmarks(argc, argv);
}
