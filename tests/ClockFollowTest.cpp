// Following a MIDI clock: a step is played only for a pulse that came, every tempo is
// followed, noise pulses are ignored, Start sets position 0 at the first pulse after it,
// "at once" is the key press's own time, and Clock Smoothing evens out a jittered source.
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
#include "keytrig/model/ClockSettings.h"

namespace keytrig::test {

using namespace model;
using namespace engine;

namespace {

constexpr int64_t kMs = ClockRig::kMs;
constexpr int kKey = ClockRig::kKey;

double PeriodMs(double bpm) {
    return 2500.0 / bpm;
}

// Arrival times (ms) of pulses whose tempo goes from `fromBpm` to `toBpm` in a straight
// line over `count` pulses (a steady tempo when both are the same), after `afterMs`.
std::vector<double> PulseTimes(double afterMs, int count, double fromBpm, double toBpm) {
    std::vector<double> times;
    double t = afterMs;
    for (int n = 0; n < count; ++n) {
        const double along = count > 1 ? static_cast<double>(n) / (count - 1) : 1;
        t += PeriodMs(fromBpm + (toBpm - fromBpm) * along);
        times.push_back(t);
    }
    return times;
}

void AddPulses(ClockRig& rig, const std::vector<double>& times) {
    for (double t : times) {
        rig.At(t, 0xF8);
    }
}

// The steps a key at 120 BPM (on before the first Start) is due to play, by the rules: a
// Start makes the next pulse position 0, every pulse after it one more (none while
// stopped), and a step falls on each sixth position, at its pulse's arrival.
std::vector<int64_t> DueSteps(std::vector<std::pair<int64_t, midi::MessageWord>> inputs) {
    std::stable_sort(inputs.begin(), inputs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int64_t> due;
    bool running = false;
    int64_t position = 0;
    for (const auto& [time, message] : inputs) {
        switch (midi::MessageStatus(message)) {
            case 0xFA:
                running = true;
                position = 0;
                break;
            case 0xFC:
                running = false;
                break;
            case 0xF8:
                if (running) {
                    if (position % 6 == 0) {
                        due.push_back(time);
                    }
                    ++position;
                }
                break;
            default:
                break;
        }
    }
    return due;
}

// ---- Every tempo is followed: drops, rises, jumps and ramps -----------------------------

struct TempoChangeCase {
    const char* name;
    double fromBpm;
    double toBpm;
    int rampPulses;      // 0: a jump
    int beforeStep = 0;  // the new tempo's first pulse comes this many pulses before a step's
};

void PrintTo(const TempoChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class ClockTempoChangeTest : public ClockRig,
                             public ::testing::WithParamInterface<TempoChangeCase> {};

// Two bars at the first tempo (less the pulses before a step the change comes at), the
// change, four bars at the second: every step at its pulse's arrival and none besides, and
// the tempo shown right two beats after the change.
TEST_P(ClockTempoChangeTest, EveryStepAtItsPulseAndTheTempoShownWithinTwoBeats) {
    const TempoChangeCase& c = GetParam();
    Choose(ClockMode::Follow);
    At(1, 0x90, kKey, 100);
    At(5, 0xFA);
    std::vector<double> pulses =
        PulseTimes(9.63, 2 * kPulsesPerBar - c.beforeStep, c.fromBpm, c.fromBpm);
    const std::vector<double> ramp = PulseTimes(pulses.back(), c.rampPulses, c.fromBpm, c.toBpm);
    pulses.insert(pulses.end(), ramp.begin(), ramp.end());
    const std::size_t changed = pulses.size();
    const std::vector<double> after =
        PulseTimes(pulses.back(), 4 * kPulsesPerBar, c.toBpm, c.toBpm);
    pulses.insert(pulses.end(), after.begin(), after.end());
    AddPulses(*this, pulses);

    Run(static_cast<int64_t>(pulses[changed + 2 * kPulsesPerQuarter]) + 1);
    EXPECT_NEAR(ShownBpm(), c.toBpm, 0.05 * c.toBpm / 10) << "two beats after the change";
    Run(static_cast<int64_t>(pulses.back()) + 2);
    EXPECT_EQ(stepDue, DueSteps(inputs));
    EXPECT_GE(lowestBpm, 20.0);
    EXPECT_LE(highestBpm, 300.0);
}

INSTANTIATE_TEST_SUITE_P(
    Clock, ClockTempoChangeTest,
    ::testing::Values(
        TempoChangeCase{"Drop120To90", 120, 90, 0}, TempoChangeCase{"Drop120To80", 120, 80, 0},
        TempoChangeCase{"Drop120To65", 120, 65, 0}, TempoChangeCase{"Drop120To60", 120, 60, 0},
        TempoChangeCase{"Drop120To58", 120, 58, 0}, TempoChangeCase{"Drop120To40", 120, 40, 0},
        TempoChangeCase{"Drop300To20", 300, 20, 0}, TempoChangeCase{"Rise60To120", 60, 120, 0},
        TempoChangeCase{"Rise120To300", 120, 300, 0},
        TempoChangeCase{"Drop120To100OnAStepsPulse", 120, 100, 0, 0},
        TempoChangeCase{"Drop120To100OnePulseBeforeAStep", 120, 100, 0, 1},
        TempoChangeCase{"Rise120To140TwoPulsesBeforeAStep", 120, 140, 0, 2},
        TempoChangeCase{"RampFrom120To80OverFourBars", 120, 80, 4 * kPulsesPerBar},
        TempoChangeCase{"RampFrom80To160OverTwoBars", 80, 160, 2 * kPulsesPerBar}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Start, stops and silences -----------------------------------------------------------

struct TransportScript {
    const char* name;
    std::function<void(ClockRig&)> script;
};

void PrintTo(const TransportScript& c, std::ostream* out) {
    *out << c.name;
}

// Two seconds of a 120 BPM clock after Start at 5 ms: pulse n at 10 + n * 20.833 ms.
std::vector<double> Clock120(int count, double fromMs = 10 - PeriodMs(120)) {
    return PulseTimes(fromMs, count, 120, 120);
}

const TransportScript kTransportScripts[] = {
    {"StartWhoseFirstPulseIsOffTheOldLine",
     [](ClockRig& r) {
         AddPulses(r, Clock120(48));  // the old line expects the next pulse at 1010 ms
         r.At(998, 0xFA);
         AddPulses(r, Clock120(48, 1003 - PeriodMs(120)));  // position 0 at 1003
     }},
    {"StartFiftyMsAfterStopWithItsFirstPulseSoonAfter",
     [](ClockRig& r) {
         AddPulses(r, Clock120(48));
         r.At(1000, 0xFC);
         r.At(1050, 0xFA);
         AddPulses(r, Clock120(48, 1057 - PeriodMs(120)));
     }},
    {"LocatedToZeroWhileRollingTheFirstPulseAPeriodAfterStart",
     [](ClockRig& r) {
         AddPulses(r, Clock120(47));  // the last at 968 ms, the old run's next step at 1010
         r.At(970, 0xFA);
         AddPulses(r, Clock120(48, 975.33 - PeriodMs(120)));
     }},
    {"PulsesThatStopWithoutStopJustBeforeAStep",
     [](ClockRig& r) {
         AddPulses(r, Clock120(30));        // positions 0..29: the step at 30 is not due
         AddPulses(r, Clock120(30, 1900));  // back after a silence: 30 comes at 1920.8
     }},
    {"AStepWhosePulseCameJustBeforeTheKeyUpStillPlays",
     [](ClockRig& r) {
         AddPulses(r, Clock120(13));
         r.At(10 + 12 * PeriodMs(120) + 0.3, 0x80, kKey, 0);  // in the same tick as pulse 12
     }},
};

class FollowTransportTest : public ClockRig,
                            public ::testing::WithParamInterface<TransportScript> {};

TEST_P(FollowTransportTest, StepsOnlyForPulsesThatCameFromPositionZeroAfterStart) {
    Choose(ClockMode::Follow);
    At(1, 0x90, kKey, 100);
    At(5, 0xFA);
    GetParam().script(*this);
    Run(static_cast<int64_t>(inputs.back().first / kMs) + 300);
    std::vector<int64_t> due = DueSteps(inputs);
    if (std::string(GetParam().name) == "AStepWhosePulseCameJustBeforeTheKeyUpStillPlays") {
        due.resize(3);  // pulses 0, 6, 12: the key is up after the last
    }
    EXPECT_EQ(stepDue, due);
}

INSTANTIATE_TEST_SUITE_P(Clock, FollowTransportTest, ::testing::ValuesIn(kTransportScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Noise ---------------------------------------------------------------------------------

// A 120 BPM clock with two seconds of 10 kHz pulses in it: the burst is noise (after its
// first pulse), the tempo shown never leaves 20..300 BPM, and the clock after it is followed
// again within a beat, each step on a pulse of its own.
TEST_F(ClockRig, ABurstOfPulsesIsNoiseAndTheClockAfterItIsFollowedWithinABeat) {
    Choose(ClockMode::Follow);
    At(1, 0x90, kKey, 100);
    At(5, 0xFA);
    const std::vector<double> clock = Clock120(336);  // seven seconds
    AddPulses(*this, clock);
    for (int n = 0; n < 20'000; ++n) {
        At(2000 + n * 0.1, 0xF8);
    }
    Run(4000 + 500);
    EXPECT_NEAR(ShownBpm(), 120, 0.05) << "a beat after the burst";
    const std::size_t before = stepDue.size();
    Run(7000);
    EXPECT_GE(lowestBpm, 20.0);
    EXPECT_LE(highestBpm, 300.0);
    EXPECT_GE(engine->clockRuntime.shownPulsesIgnored.load(), 19'990u);
    ASSERT_GT(stepDue.size(), before + 10);
    for (std::size_t s = before; s < stepDue.size(); ++s) {
        const double ms = static_cast<double>(stepDue[s]) / kMs;
        const auto n = static_cast<std::size_t>(std::llround((ms - 10) / PeriodMs(120)));
        EXPECT_NEAR(ms, clock[n], 1e-6) << "on a pulse of the clock";
        if (s > before) {
            EXPECT_NEAR(static_cast<double>(stepDue[s] - stepDue[s - 1]) / kMs, 6 * PeriodMs(120),
                        1e-3);
        }
    }
}

TEST(MasterClockTest, APulseSoonerThanFourTimes300BpmIsIgnoredAndLostOnesAreCounted) {
    MasterClock clock;
    clock.Reset(ClockMode::Follow, 0, kDefaultTempoTenths, false);
    (void)clock.OnMessage(midi::MakeMessage(0xFA, 0, 0), 0);
    (void)clock.OnMessage(midi::MakeMessage(0xF8, 0, 0), 10 * kMs);
    (void)clock.OnMessage(midi::MakeMessage(0xF8, 0, 0), 12 * kMs);    // 2.0 ms: noise
    (void)clock.OnMessage(midi::MakeMessage(0xF8, 0, 0), 14'090'000);  // 2.09 ms: a pulse
    EXPECT_EQ(clock.LastPulse(0), 1);
    EXPECT_EQ(clock.PulsesIgnored(), 1u);
    (void)clock.OnMessage(midi::MakeMessage(0xF8, 0, 0), 80 * kMs, 2);  // the input left two out
    EXPECT_EQ(clock.LastPulse(0), 4);
}

// ---- At once -------------------------------------------------------------------------------

TEST_F(ClockRig, AKeyPressedJustAfterABoundaryStartsAtTheKeyPressNotBeforeIt) {
    Choose(ClockMode::Follow);
    At(5, 0xFA);
    Pulses(10, 40);  // 20 ms a pulse: the sixteenth at 130 ms
    At(133, 0x90, kKey, 100);
    Run(400);
    EXPECT_EQ(stepDue, (std::vector<int64_t>{133 * kMs, 250 * kMs, 370 * kMs}));
}

// ---- Between pulses ------------------------------------------------------------------------

// A key at 100 BPM steps every 7.2 pulses: a step between pulses n and n + 1 plays once n
// has come, at the estimate, and no later than n + 1's arrival, whatever the tempo does.
TEST_F(ClockRig, AStepBetweenTwoPulsesPlaysAfterTheFirstAndNoLaterThanTheSecond) {
    keySettings[kKey].bpm = 100;
    Choose(ClockMode::Follow);
    At(1, 0x90, kKey, 100);
    At(5, 0xFA);
    std::vector<double> pulses = PulseTimes(9.63, kPulsesPerBar, 120, 120);
    for (const auto& [bpm, count] : {std::pair{240.0, kPulsesPerBar}, {60.0, kPulsesPerBar / 2}}) {
        const std::vector<double> more = PulseTimes(pulses.back(), count, bpm, bpm);
        pulses.insert(pulses.end(), more.begin(), more.end());
    }
    AddPulses(*this, pulses);
    Run(static_cast<int64_t>(pulses.back()) + 2);
    ASSERT_EQ(stepDue.size(), static_cast<std::size_t>(std::ceil((pulses.size() - 1) / 7.2)));
    for (std::size_t k = 0; k < stepDue.size(); ++k) {
        const auto n = static_cast<std::size_t>(std::floor(k * 7.2 + 1e-9));
        const auto due = static_cast<double>(stepDue[k]) / kMs;
        EXPECT_GE(due, pulses[n] - 1e-6) << "step " << k;
        if (k % 5 == 0) {
            EXPECT_NEAR(due, pulses[n], 1e-6) << "step " << k << " falls on its pulse";
        } else {
            EXPECT_LE(due, pulses[n + 1] + 1e-6) << "step " << k;
        }
    }
}

// ---- Clock Smoothing -----------------------------------------------------------------------

struct SmoothingCase {
    int32_t smoothingMs;
};

void PrintTo(const SmoothingCase& c, std::ostream* out) {
    *out << c.smoothingMs << " ms";
}

class SmoothingTest : public ClockRig, public ::testing::WithParamInterface<SmoothingCase> {};

// A source whose pulses arrive up to 1 ms off their ideal times: with smoothing 0 the steps
// and the passed-on pulses go at each pulse's arrival; with 2 ms at the ideal time + 2 ms
// (as the line through the pulses estimates it) and never before the pulse came.
TEST_P(SmoothingTest, StepsAndPassedOnPulsesAtTheArrivalOrEvenAtTheIdealTimePlusL) {
    const int64_t smoothing = GetParam().smoothingMs * kMs;
    engine->model.clockSettings.smoothingMs = GetParam().smoothingMs;
    engine->model.clockSettings.sendClock = 1;
    Choose(ClockMode::Follow);
    At(1, 0x90, kKey, 100);
    At(5, 0xFA);
    std::mt19937 random(17);
    std::uniform_real_distribution<double> jitter(-0.99, 0.99);
    const std::vector<double> ideal = Clock120(8 * kPulsesPerQuarter);
    std::vector<int64_t> arrival;
    for (double t : ideal) {
        arrival.push_back(std::llround((t + jitter(random)) * 1e6));
        inputs.push_back({arrival.back(), midi::MakeMessage(0xF8, 0, 0)});
    }
    Run(static_cast<int64_t>(ideal.back()) + 10);
    ASSERT_EQ(stepDue.size(), ideal.size() / 6);
    ASSERT_EQ(clockDue.size(), ideal.size() + 1);  // Start, then each pulse
    for (std::size_t n = 0; n < ideal.size(); ++n) {
        const int64_t sent = clockDue[n + 1];
        const int64_t step = n % 6 == 0 ? stepDue[n / 6] : sent;
        EXPECT_GE(sent, arrival[n]) << "pulse " << n;
        EXPECT_EQ(step, sent) << "pulse " << n;
        if (smoothing == 0) {
            EXPECT_EQ(sent, arrival[n]) << "pulse " << n;
        } else if (n >= 4 * kPulsesPerQuarter) {
            EXPECT_NEAR(static_cast<double>(sent - smoothing) / kMs, ideal[n], 0.25)
                << "pulse " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clock, SmoothingTest,
                         ::testing::Values(SmoothingCase{0}, SmoothingCase{2}));

}  // namespace
}  // namespace keytrig::test
