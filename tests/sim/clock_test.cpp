#include "sim/clock.hpp"

#include <gtest/gtest.h>

namespace tovek::sim::clock_test {
namespace {

Duration ns(std::uint64_t n) { return Duration::from_nanos(n); }
Duration ms(std::uint64_t n) { return ns(n * 1'000'000); }

TEST(FixedStepClock, BacklogOfExactlyOneTickRunsOneStep) {
    struct Case {
        std::uint64_t backlog;
        int steps;
        std::uint64_t left;
    };
    for (const Case c : {Case{16'666'667, 1, 0}, Case{16'666'666, 0, 16'666'666}, Case{33'333'334, 2, 0},
                         Case{33'333'333, 1, 16'666'666}}) {
        FixedStepClock clock;
        clock.advance(ns(c.backlog), kTick);
        int steps = 0;
        while (clock.take_tick(Duration{}, Duration{})) ++steps;
        EXPECT_EQ(steps, c.steps) << c.backlog;
        EXPECT_EQ(clock.backlog, ns(c.left)) << c.backlog;
    }
}

TEST(FixedStepClock, LongRunAtSixtyFramesPerSecondKeepsExactTickAccounting) {
    // One hour of frames of exactly 1/60 s measured in whole nanoseconds
    // (16,666,666 or 16,666,667 so that every 3 frames take 50 ms): the
    // steps taken equal the whole ticks in the elapsed time.
    FixedStepClock clock;
    std::uint64_t elapsed = 0, steps = 0;
    for (int frame = 0; frame < 216'000; ++frame) {
        const std::uint64_t next = (static_cast<std::uint64_t>(frame) + 1) * 50'000'000 / 3;
        clock.advance(ns(next - elapsed), kTick);
        elapsed = next;
        while (clock.take_tick(Duration{}, ns(1'000'000))) ++steps;
    }
    EXPECT_EQ(steps, elapsed / TICK_NANOS);
    EXPECT_EQ(clock.backlog.total_nanos(), elapsed % TICK_NANOS);
    EXPECT_EQ(clock.budget_yields, 0u);
    EXPECT_LE(clock.catchup_steps, steps);
}

TEST(FixedStepClock, FirstStepAlwaysRunsThenBudgetYieldDropsWholeSteps) {
    FixedStepClock clock;
    clock.advance(ns(3 * TICK_NANOS + 5), Duration{});  // zero budget
    EXPECT_TRUE(clock.take_tick(ms(100), ms(100)));
    EXPECT_FALSE(clock.take_tick(Duration{}, ns(1)));
    EXPECT_EQ(clock.backlog, ns(5));
    EXPECT_EQ(clock.dropped, ns(2 * TICK_NANOS));
    EXPECT_EQ(clock.budget_yields, 1u);
    EXPECT_EQ(clock.catchup_steps, 0u);
    EXPECT_EQ(clock.max_backlog, ns(3 * TICK_NANOS + 5));
}

TEST(FixedStepClock, ElapsedPlusEstimateEqualToBudgetStillRuns) {
    FixedStepClock clock;
    clock.advance(ns(2 * TICK_NANOS), ms(10));
    EXPECT_TRUE(clock.take_tick(Duration{}, Duration{}));
    EXPECT_TRUE(clock.take_tick(ms(6), ms(4)));
    EXPECT_EQ(clock.catchup_steps, 1u);
    EXPECT_EQ(clock.batch_steps, 2u);
}

TEST(FixedStepClock, TickFractionNeverExceedsOne) {
    FixedStepClock clock;
    EXPECT_EQ(clock.tick_fraction(Duration{}), 0.0f);
    EXPECT_FLOAT_EQ(clock.tick_fraction(ns(TICK_NANOS / 2)), 0.5f);
    EXPECT_EQ(clock.tick_fraction(Duration{3600, 0}), 1.0f);
    clock.advance(Duration::max(), kTick);
    EXPECT_EQ(clock.backlog, Duration::max());
    EXPECT_EQ(clock.tick_fraction(Duration::max()), 1.0f);
}

TEST(FixedStepClock, TickFractionCountsTheBacklogLeftBesideTheTimeSinceTheUpdate) {
    FixedStepClock clock;
    // A quarter tick left in the backlog after the due step ran.
    clock.advance(ns(TICK_NANOS + 4'166'667), kTick);
    ASSERT_TRUE(clock.take_tick(Duration{}, Duration{}));
    EXPECT_EQ(clock.backlog, ns(4'166'667));
    EXPECT_NEAR(clock.tick_fraction(ns(4'166'667)), 0.5f, 1e-6f);
    EXPECT_EQ(clock.tick_fraction(ns(TICK_NANOS)), 1.0f);
}

TEST(FixedStepClock, StepAllowanceSharesTimeUntilTheNextTick) {
    FixedStepClock clock;
    clock.advance(ns(TICK_NANOS + 6'666'667), ms(16));
    // 10 ms until the next tick, one whole step still due: shared by two.
    EXPECT_EQ(clock.step_allowance(Duration{}), ms(5));
    EXPECT_EQ(clock.step_allowance(ms(4)), ms(3));
    EXPECT_EQ(clock.step_allowance(ms(20)), Duration{});
}

TEST(CostEstimate, RisesFastAndFallsSlowly) {
    CostEstimate e;
    EXPECT_EQ(seconds_to_duration_min1(e), Duration{});
    e.observe(0.010);
    e.observe(0.020);
    EXPECT_DOUBLE_EQ(e.mean, 0.015);
    EXPECT_DOUBLE_EQ(e.deviation, 0.0025);
    e.observe(0.010);
    EXPECT_DOUBLE_EQ(e.mean, 0.014375);
    CostEstimate zero;
    zero.observe(0.0);
    EXPECT_EQ(seconds_to_duration_min1(zero), ns(1));
    CostEstimate small;
    small.observe(1.4e-9);
    EXPECT_EQ(seconds_to_duration_min1(small), ns(1));
    CostEstimate two;
    two.observe(2e-9);
    EXPECT_EQ(seconds_to_duration_min1(two), ns(2));
}

TEST(UnitsWithinBudget, CarriesTimeUntilAUnitFits) {
    BudgetCarry carry;
    EXPECT_EQ(units_within_budget(carry, ms(10), ms(4), 100), 0u);
    EXPECT_EQ(units_within_budget(carry, ms(10), ms(4), 100), 0u);
    EXPECT_EQ(units_within_budget(carry, ms(10), ms(4), 100), 1u);
    EXPECT_EQ(carry.carried, Duration{});
    EXPECT_EQ(units_within_budget(carry, ms(10), ms(35), 100), 3u);
    EXPECT_EQ(units_within_budget(carry, ms(10), ms(35), 2), 2u);
    // No estimate yet: one unit, or all of them under an unlimited budget.
    EXPECT_EQ(units_within_budget(carry, Duration{}, ms(1), 7), 1u);
    EXPECT_EQ(units_within_budget(carry, Duration{}, Duration::max(), 7), 7u);
    // A zero budget keeps the carry; a zero max clears it.
    EXPECT_EQ(units_within_budget(carry, ms(10), ms(4), 5), 0u);
    EXPECT_EQ(units_within_budget(carry, ms(10), Duration{}, 5), 0u);
    EXPECT_EQ(carry.carried, ms(4));
    EXPECT_EQ(units_within_budget(carry, ms(10), ms(4), 0), 0u);
    EXPECT_EQ(carry.carried, Duration{});
}

TEST(KeepUpMonitor, StateChangesNeedTwoPeriodsAndGivingUpIsFinal) {
    KeepUpMonitor m;
    const Duration half{0, 500'000'000};
    // Half a second: nothing evaluated yet, even when it is slow.
    EXPECT_EQ(m.accumulate_frame_times(half, 0, Duration{}, Duration{}, 0, 1), 0);
    EXPECT_EQ(m.period_slow, 1u);
    EXPECT_EQ(m.accumulate_frame_times(half, 0, Duration{}, Duration{}, 0, 0), 0);  // one bad second
    EXPECT_EQ(m.bad_for, 1u);
    EXPECT_EQ(m.accumulate_frame_times(Duration{1, 0}, 0, Duration{}, Duration{}, 0, 1), 1);  // two
    EXPECT_EQ(m.accumulate_frame_times(Duration{1, 0}, 60, ms(60), Duration{}, 1, 0), 1);      // one good
    EXPECT_EQ(m.accumulate_frame_times(Duration{1, 0}, 60, ms(60), Duration{}, 1, 0), 0);      // two good

    // Ten overloaded seconds: average step above a tick and over a tick dropped.
    KeepUpMonitor o;
    std::uint8_t state = 0;
    for (int i = 0; i < 10; ++i) state = o.accumulate_frame_times(Duration{1, 0}, 10, ms(200), ms(20), 0, 0);
    EXPECT_EQ(state, KeepUpMonitor::kGivenUp);
    EXPECT_EQ(o.reason, KeepUpMonitor::kReasonOverload);
    EXPECT_EQ(o.accumulate_frame_times(Duration{1, 0}, 60, ms(1), Duration{}, 1, 0), KeepUpMonitor::kGivenUp);

    // Nine overloaded seconds then a good one do not give up.
    KeepUpMonitor p;
    for (int i = 0; i < 9; ++i) p.accumulate_frame_times(Duration{1, 0}, 10, ms(200), ms(20), 0, 0);
    EXPECT_EQ(p.accumulate_frame_times(Duration{1, 0}, 60, ms(60), Duration{}, 0, 0), 1);
    EXPECT_EQ(p.overload_for, 0u);

    // The mean step is compared exactly: two steps of 33,333,335 ns in all
    // average half a nanosecond over a tick, which is slow.
    const std::pair<std::uint64_t, std::uint8_t> means[] = {{33'333'334, 0}, {33'333'335, 1}};
    for (const auto& [total, bad] : means) {
        KeepUpMonitor e;
        e.accumulate_frame_times(Duration{1, 0}, 2, ns(total), Duration{}, 0, 0);
        EXPECT_EQ(e.bad_for, bad) << total;
    }

    // Ten seconds of slow samples and no fast one: unmet target.
    KeepUpMonitor u;
    for (int i = 0; i < 10; ++i) state = u.accumulate_frame_times(Duration{1, 0}, 0, Duration{}, Duration{}, 0, 1);
    EXPECT_EQ(state, KeepUpMonitor::kGivenUp);
    EXPECT_EQ(u.reason, KeepUpMonitor::kReasonUnmet);
}

TEST(FixedStepClock, StatsLine) {
    FixedStepClock clock;
    clock.advance(ns(3 * TICK_NANOS), Duration{});
    EXPECT_TRUE(clock.take_tick(Duration{}, Duration{}));
    EXPECT_FALSE(clock.take_tick(ms(1), ms(1)));
    clock.step_estimate.observe(0.0025);
    EXPECT_EQ(simulation_stats_line(clock),
              "simulation_stats catchup_steps=0 budget_yields=1 overruns=0 dropped_ms=33 max_backlog_ms=50 "
              "step_us=2500");
}

// A second with a fast sample breaks a run of unmet seconds: ten more in a
// row are needed before the monitor gives up.
TEST(KeepUpMonitor, AFastSampleRestartsTheUnmetCount) {
    KeepUpMonitor m;
    const Duration second{1, 0};
    for (int i = 0; i < 5; ++i) m.accumulate_frame_times(second, 0, Duration{}, Duration{}, 0, 1);
    EXPECT_EQ(m.unmet_for, 5u);
    m.accumulate_frame_times(second, 0, Duration{}, Duration{}, 1, 1);
    EXPECT_EQ(m.unmet_for, 0u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(m.accumulate_frame_times(second, 0, Duration{}, Duration{}, 0, 1), KeepUpMonitor::kBehind) << i;
    }
    EXPECT_EQ(m.unmet_for, 9u);
    EXPECT_EQ(m.accumulate_frame_times(second, 0, Duration{}, Duration{}, 0, 1), KeepUpMonitor::kGivenUp);
    EXPECT_EQ(m.reason, KeepUpMonitor::kReasonUnmet);
}

// Seconds round to the nearest nanosecond, a rounding up to a whole second
// carries into the seconds, and counts past the u64 range saturate.
TEST(DurationFromSeconds, RoundsToTheNanosecondAndSaturates) {
    struct Case {
        double s;
        Duration expected;
    };
    const Case cases[] = {
        {1.5, Duration{1, 500'000'000}},
        {0.9999999999, Duration{1, 0}},
        {2.9999999996, Duration{3, 0}},
        {0.0, Duration{}},
        {-1.0, Duration{}},
        {18446744073709549568.0, Duration{18446744073709549568u, 0}},  // the last f64 below 2^64
        {18446744073709551616.0, Duration::max()},                       // 2^64
        {1.85e19, Duration::max()},
        {1e300, Duration::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(Duration::from_seconds(c.s), c.expected) << c.s;
}

}  // namespace
}  // namespace tovek::sim::clock_test
