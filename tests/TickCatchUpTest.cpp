/*
 * Checks how many ticks a late wake-up runs and where the next deadline lands. Up to 50 due ticks
 * are run and the deadline stays on the old grid; beyond that one tick runs, the others are
 * dropped and the grid restarts one period after the wake.
 */
#include <gtest/gtest.h>

#include "keytrig/clock/TickCatchUp.h"

namespace keytrig::test {

using namespace clock;

namespace {

constexpr int64_t kMs = kTickPeriodNs;
constexpr int64_t kDeadline = 5'000 * kMs;

// A negative lateNs is a wake before the deadline, which must run nothing and leave the deadline
// alone.
struct Wake {
    const char* name;
    int64_t lateNs;
    TickPlan expected;
};

void PrintTo(const Wake& w, std::ostream* out) {
    *out << w.name;
}

class TickCatchUpTest : public ::testing::TestWithParam<Wake> {};

TEST_P(TickCatchUpTest, RunsTheDueTicksOrDropsThemAndMovesTheGrid) {
    const Wake& w = GetParam();
    const TickPlan plan = PlanTicks(kDeadline, kDeadline + w.lateNs);
    EXPECT_EQ(plan.ticks, w.expected.ticks);
    EXPECT_EQ(plan.nextDeadlineNs, w.expected.nextDeadlineNs);
    EXPECT_EQ(plan.droppedTicks, w.expected.droppedTicks);
}

// At 49.5 periods late 50 ticks are due and run; at 50 periods 51 are due, so one runs and 50
// drop.
INSTANTIATE_TEST_SUITE_P(
    Wakes, TickCatchUpTest,
    ::testing::Values(
        Wake{"Early", -1, {0, kDeadline, 0}}, Wake{"ClockDidNotMove", -kMs, {0, kDeadline, 0}},
        Wake{"OnTheDeadline", 0, {1, kDeadline + kMs, 0}},
        Wake{"WithinTheTick", kMs - 1, {1, kDeadline + kMs, 0}},
        Wake{"ThreeMsLate", 3 * kMs + kMs / 10, {4, kDeadline + 4 * kMs, 0}},
        Wake{"LastCatchUpThatFits", 49 * kMs + kMs / 2, {50, kDeadline + 50 * kMs, 0}},
        Wake{"FiftyMsLate", 50 * kMs, {1, kDeadline + 51 * kMs, 50}},
        Wake{"TwoSecondsLate", 2'000 * kMs + 7, {1, kDeadline + 2'001 * kMs + 7, 2'000}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace keytrig::test
