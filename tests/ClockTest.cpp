#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ClockRig.h"
#include "keytrig/engine/sync/MasterClock.h"
#include "keytrig/engine/sync/PulseFilter.h"
#include "keytrig/model/ClockSettings.h"
#include "keytrig/model/KeySettings.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

constexpr int64_t kMs = ClockRig::kMs;
constexpr double kPeriod120 = 2.5e9 / 120;

// ---- The filter -------------------------------------------------------------------------

struct FilterCase {
    const char* name;
    // Arrival times of the pulses, in ns.
    std::function<std::vector<int64_t>()> arrivals;
    double finalBpm;
    double tolerance;
    int restarts;         // -1: not counted
    int lostBefore = -1;  // the input says it left a pulse out before this one
};

std::vector<int64_t> Steady(double bpm, int count, double jitterMs = 0, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-jitterMs * 1e6, jitterMs * 1e6);
    std::vector<int64_t> times;
    for (int n = 0; n < count; ++n) {
        times.push_back(std::llround(1e9 + n * 2.5e9 / bpm + (jitterMs > 0 ? jitter(random) : 0)));
    }
    return times;
}

const FilterCase kFilterCases[] = {
    {"Steady", [] { return Steady(120, 48); }, 120, 1e-6, 0},
    {"Jittered", [] { return Steady(120, 1000, 1.0, 7); }, 120, 0.03, 0},
    {"OneLostPulseToldByTheInput",
     [] {
         std::vector<int64_t> t = Steady(120, 50);
         t.erase(t.end() - 2);  // the pulse before the last never came
         return t;
     },
     120, 1e-6, 0, 48},
    {"APulseTwoPeriodsLateIsAHalvedTempo",
     [] {
         std::vector<int64_t> t = Steady(120, 48);
         for (int n = 1; n <= 24; ++n) {
             t.push_back(t[47] + std::llround(n * 2.5e9 / 60));
         }
         return t;
     },
     60, 1e-6, 1},
    {"TheTempoStaysWithin20To300",
     [] {
         std::vector<int64_t> t;
         for (int n = 0; n < 100; ++n) {
             t.push_back(1'000'000'000 + n * 2'100'000);  // 1,190 BPM
         }
         return t;
     },
     300, 1e-9, -1},
    {"OneLatePulse",
     [] {
         std::vector<int64_t> t = Steady(120, 200, 0.5, 3);
         t[150] += 6 * kMs;  // far off, but alone: not a tempo change
         return t;
     },
     120, 0.02, 0},
    {"TempoStep",
     [] {
         std::vector<int64_t> t = Steady(120, 96, 1.0, 5);
         const int64_t last = t.back();
         // Three beats at 140, the last one must already be within 0.1 BPM.
         for (int n = 1; n <= 72; ++n) {
             t.push_back(last + std::llround(n * 2.5e9 / 140));
         }
         return t;
     },
     140, 0.1, 1},
    {"PhaseJump",
     [] {
         std::vector<int64_t> t = Steady(120, 144, 0.5, 9);
         for (std::size_t n = 96; n < t.size(); ++n) {
             t[n] += 5 * kMs;  // the source's clock moved once: the tempo stays
         }
         return t;
     },
     120, 0.05, 1},
    {"ComesBackAfterRestart",
     [] {
         std::vector<int64_t> t = Steady(120, 48);
         for (int64_t s : Steady(90, 96)) {
             t.push_back(s + 60'000 * kMs);  // a minute later, at another tempo
         }
         return t;
     },
     90, 1e-6, 0},
};

void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << c.name;
}

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, EstimatesTheTempo) {
    const FilterCase& c = GetParam();
    PulseFilter filter;
    const std::vector<int64_t> times = c.arrivals();
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (std::string(c.name) == "ComesBackAfterRestart" && i == 48) {
            filter.Restart();  // as the master clock does after a silence
        }
        filter.Add(times[i], static_cast<int>(i) == c.lostBefore ? 2 : 1);
    }
    EXPECT_NEAR(filter.Bpm(), c.finalBpm, c.tolerance);
    if (c.restarts >= 0) {
        EXPECT_EQ(filter.Restarts(), c.restarts);
    }
}

INSTANTIATE_TEST_SUITE_P(Clock, FilterTest, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FilterTest, PlacesThePulsesBetweenOnTheLineNotOnTheArrivals) {
    PulseFilter filter;
    for (int64_t t : Steady(120, 200, 1.0, 11)) {
        filter.Add(t);
    }
    // The next pulse's ideal time, whatever the jitter of the last arrival.
    const double ideal = 1e9 + 200 * kPeriod120;
    EXPECT_NEAR(filter.TimeAfterLast(1), ideal, 0.3e6);
    EXPECT_NEAR(filter.TimeAfterLast(1.5) - filter.TimeAfterLast(1), kPeriod120 / 2, 1e3);
}

// ---- The engine on a clock, on simulated milliseconds -----------------------------------

// 720 / B pulses a step: under Internal at 125 BPM a pulse is exactly 20 ms.
struct TempoRuleCase {
    int32_t bpm;
    double stepMs;
};

void PrintTo(const TempoRuleCase& c, std::ostream* out) {
    *out << c.bpm << " BPM";
}

class TempoRuleTest : public ClockRig, public ::testing::WithParamInterface<TempoRuleCase> {};

TEST_P(TempoRuleTest, StepsFallOnTheirPulsesOrBetween) {
    keySettings[kKey].bpm = GetParam().bpm;
    Choose(ClockMode::Internal, 1);
    At(1, 0x90, kKey, 100);  // the clock's position 0 is tick 1
    Run(1 + static_cast<int64_t>(GetParam().stepMs * 5) + 1);
    ASSERT_GE(stepDue.size(), 6u);
    for (std::size_t n = 0; n < 6; ++n) {
        const double due = 1e6 + static_cast<double>(n) * GetParam().stepMs * 1e6;
        EXPECT_NEAR(static_cast<double>(stepDue[n]), due, 1.0) << "step " << n;
        EXPECT_EQ(stepTicks[n], std::llround(due / 1e6)) << "step " << n;  // the nearest tick
    }
}

INSTANTIATE_TEST_SUITE_P(Clock, TempoRuleTest,
                         ::testing::Values(TempoRuleCase{120, 120},  // sixteenths: 6 pulses
                                           TempoRuleCase{60, 240},   // eighths
                                           TempoRuleCase{240, 60},   // thirty-seconds
                                           TempoRuleCase{180, 80},   // sixteenth triplets
                                           TempoRuleCase{100, 144},  // 7.2 pulses
                                           TempoRuleCase{7, 720.0 / 7 * 20},
                                           TempoRuleCase{0, 120},  // plays as 120
                                           TempoRuleCase{-5, 120}));

// The launch grid from position 0 (tick 1), 20 ms a pulse. A key pressed just after a
// boundary starts at once: as if on the boundary, at the key press's own time.
struct LaunchCase {
    const char* name;
    int32_t grid;
    double pressMs;      // after position 0
    double firstStepMs;  // after position 0: its due time
    double secondStepMs;
};

void PrintTo(const LaunchCase& c, std::ostream* out) {
    *out << c.name;
}

class LaunchTest : public ClockRig, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchTest, StartsOnTheNextBoundaryOrAtOnceJustAfterOne) {
    const LaunchCase& c = GetParam();
    Choose(ClockMode::Internal, c.grid);
    At(1 + c.pressMs, 0x90, kKey, 100);
    Run(1 + static_cast<int64_t>(c.secondStepMs) + 1);
    ASSERT_GE(stepDue.size(), 2u);
    EXPECT_NEAR(static_cast<double>(stepDue[0]), 1e6 + c.firstStepMs * 1e6, 1.0);
    EXPECT_NEAR(static_cast<double>(stepDue[1]), 1e6 + c.secondStepMs * 1e6, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Clock, LaunchTest,
                         ::testing::Values(LaunchCase{"NextPulse", 1, 30, 40, 160},
                                           LaunchCase{"PulseHairLate", 1, 42, 42, 160},
                                           LaunchCase{"PulseTooLate", 1, 43, 60, 180},
                                           LaunchCase{"Next16th", 6, 50, 120, 240},
                                           LaunchCase{"Sixteenth14MsLate", 6, 134, 134, 240},
                                           LaunchCase{"Sixteenth15MsLate", 6, 135, 240, 360},
                                           LaunchCase{"NextBeat", 24, 100, 480, 600},
                                           LaunchCase{"BarWithin30Ms", 96, 1949, 1949, 2040},
                                           LaunchCase{"BarPast30Ms", 96, 1951, 3840, 3960}),
                         [](const auto& info) { return std::string(info.param.name); });

// Following a jitter-free clock of 20 ms pulses: the ticks of the steps (every 6 pulses).
struct TransportCase {
    const char* name;
    std::function<void(ClockRig&)> script;
    int64_t untilMs;
    std::vector<int64_t> steps;
};

constexpr int kKeyOfRig = 60;

// A key down at 0 and a clock without Start from 10 ms: pulse n at 10 + 20 n.
void KeyAndClockOnly(ClockRig& rig, int pulses) {
    rig.At(0, 0x90, kKeyOfRig, 100);
    rig.Pulses(10, pulses);
}

const TransportCase kTransportCases[] = {
    {"ClockOnlyRunsFromItsFirstPulse",
     [](ClockRig& r) { KeyAndClockOnly(r, 40); },
     400,
     {10, 130, 250, 370}},
    {"NoClockNoSteps", [](ClockRig& r) { r.At(0, 0x90, kKeyOfRig, 100); }, 400, {}},
    {"StartRestartsKeysAtTheNextPulse",
     [](ClockRig& r) {
         KeyAndClockOnly(r, 40);
         r.At(195, 0xFA);  // pulse 9 came at 190: the one at 210 is position 0
     },
     600,
     {10, 130, 210, 330, 450, 570}},
    {"StopFreezesContinueGoesOn",
     [](ClockRig& r) {
         KeyAndClockOnly(r, 60);  // the source keeps sending pulses while stopped
         r.At(255, 0xFC);         // after pulse 12 (250)
         r.At(505, 0xFB);         // the pulse at 510 is position 13
     },
     800,
     {10, 130, 250, 610, 730}},
    {"SongPositionWhileStoppedRestartsAtContinue",
     [](ClockRig& r) {
         KeyAndClockOnly(r, 60);
         r.At(255, 0xFC);
         r.At(300, 0xF2, 4, 0);  // sixteenth 4: the pulse at 510 is position 24
         r.At(505, 0xFB);
     },
     800,
     {10, 130, 250, 510, 630, 750}},
    {"SongPositionWhileRunningIsIgnored",
     [](ClockRig& r) {
         KeyAndClockOnly(r, 40);
         r.At(255, 0xF2, 1, 0);
     },
     400,
     {10, 130, 250, 370}},
    {"KeyPressedWhileStoppedWaitsForContinue",
     [](ClockRig& r) {
         r.Pulses(10, 60);
         r.At(255, 0xFC);
         r.At(300, 0x90, kKeyOfRig, 100);
         r.At(505, 0xFB);  // position 13 at 510: the next sixteenth is 18
     },
     800,
     {610, 730}},
    {"SilentClockStopsAndComesBackAsAfterContinue",
     [](ClockRig& r) {
         KeyAndClockOnly(r, 13);  // the last pulse, 12, at 250
         r.Pulses(1010, 20);      // without Start: position 13 at 1010
     },
     1300,
     {10, 130, 250, 1110, 1230}},
    {"SongPositionWhileSilentThenPulsesWithoutContinue",
     [](ClockRig& r) {
         KeyAndClockOnly(r, 13);  // the last pulse, 12, at 250: stopped at about 500
         r.At(600, 0xF2, 4, 0);   // sixteenth 4: the first pulse back is position 24
         r.Pulses(1010, 20);
     },
     1300,
     {10, 130, 250, 1010, 1130, 1250}},
    {"KeyUpStopsOnTheClock",
     [](ClockRig& r) {
         KeyAndClockOnly(r, 40);
         r.At(200, 0x80, kKeyOfRig, 0);
     },
     400,
     {10, 130}},
};

void PrintTo(const TransportCase& c, std::ostream* out) {
    *out << c.name;
}

class TransportTest : public ClockRig, public ::testing::WithParamInterface<TransportCase> {};

TEST_P(TransportTest, StepsFollowTheTransport) {
    const TransportCase& c = GetParam();
    Choose(ClockMode::Follow);
    c.script(*this);
    Run(c.untilMs);
    EXPECT_EQ(stepTicks, c.steps);
}

INSTANTIATE_TEST_SUITE_P(Clock, TransportTest, ::testing::ValuesIn(kTransportCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClockRig, StoppedClockStillOwesTheAudioInNoteOff) {
    keySettings[kKey].part = 0;  // Audio In: its note stays on until the key goes up
    Choose(ClockMode::Follow);
    KeyAndClockOnly(*this, 20);
    At(255, 0xFC);
    At(300, 0x80, kKey, 0);
    Run(400);
    const MidiList sent = MessagesOf(backend->Written(kOut));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (MidiBytes{0x80, partTable[0].triggerNote, 64}));
}

TEST_F(ClockRig, PassesTheFollowedClockOnNeverBeforeItCame) {
    engine->model.clockSettings.sendClock = 1;
    Choose(ClockMode::Follow);
    At(5, 0xFA);
    Pulses(10, 30);
    At(700, 0xFC);
    Run(800);
    ASSERT_EQ(clockSent.size(), 32u);
    EXPECT_EQ(clockSent.front(), (std::pair<int64_t, int>{5, 0xFA}));
    for (int n = 0; n < 30; ++n) {
        EXPECT_EQ(clockSent[1 + n], (std::pair<int64_t, int>{10 + 20 * n, 0xF8})) << n;
    }
    EXPECT_EQ(clockSent.back(), (std::pair<int64_t, int>{700, 0xFC}));
}

TEST_F(ClockRig, InternalSendsStartPulsesAndStop) {
    engine->model.clockSettings.sendClock = 1;
    Choose(ClockMode::Internal);  // 125 BPM: 20 ms a pulse from tick 1
    Run(100);
    engine->model.clockSettings.stopRequests = 1;
    Run(200);
    engine->model.clockSettings.startRequests = 1;  // from position 0 again
    Run(230);
    engine->model.clockSettings.mode = ClockModeValue(ClockMode::Free);  // stops it too
    Run(300);
    const std::vector<std::pair<int64_t, int>> want = {
        {1, 0xFA},   {1, 0xF8},   {21, 0xF8},  {41, 0xF8},  {61, 0xF8}, {81, 0xF8},
        {101, 0xFC}, {201, 0xFA}, {201, 0xF8}, {221, 0xF8}, {231, 0xFC}};
    EXPECT_EQ(clockSent, want);
}

TEST_F(ClockRig, FreeIgnoresClockInput) {
    At(0, 0x90, kKey, 100);
    At(5, 0xFA);
    Pulses(10, 40);
    Run(400);
    // 120 BPM on its own count: 125 ms a step from tick 1, where the key went down.
    EXPECT_EQ(stepTicks, (std::vector<int64_t>{1, 126, 251, 376}));
}

}  // namespace
}  // namespace keytrig::test
