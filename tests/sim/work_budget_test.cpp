// Cost estimates and the budgets built on them, with the worked figures:
// an estimate after three samples, a 5 ms job paid for by 16 ms frames, a
// share too small to ever pay, and the scaled budget's limits.
#include "sim/work_budget.hpp"

#include <gtest/gtest.h>

namespace tovek::sim::work_budget_test {
namespace {

constexpr Duration ms(std::uint64_t n) { return Duration::from_nanos(core::u128{n} * 1'000'000); }

TEST(WorkBudget, EstimateAfterThreeSamples) {
    CostEstimate e;
    e.observe(0.002);
    EXPECT_DOUBLE_EQ(e.mean, 0.002);
    EXPECT_DOUBLE_EQ(e.deviation, 0.0);
    e.observe(0.004);
    EXPECT_DOUBLE_EQ(e.mean, 0.003);
    EXPECT_DOUBLE_EQ(e.deviation, 0.0005);
    e.observe(0.0);
    EXPECT_DOUBLE_EQ(e.mean, 0.002625);
    EXPECT_DOUBLE_EQ(e.deviation, 0.001125);
    EXPECT_EQ(seconds_to_duration_min1(e), Duration::from_nanos(3'750'000));
}

TEST(WorkBudget, AFiveMillisecondJobRunsOnTheThirdSixteenMillisecondFrame) {
    WorkBudget b;
    b.enabled = 1;
    b.cost.observe(0.005);
    for (int round = 0; round < 2; ++round) {
        charge_work_budget(b, {}, ms(16));
        EXPECT_FALSE(b.ready);
        EXPECT_EQ(b.credit, ms(2));
        charge_work_budget(b, {}, ms(16));
        EXPECT_FALSE(b.ready);
        EXPECT_EQ(b.credit, ms(4));
        charge_work_budget(b, {}, ms(16));
        EXPECT_TRUE(b.ready);
        EXPECT_EQ(b.credit, Duration{});
        charge_work_budget(b, {}, ms(16));  // paid: stays ready until the owner runs the job
        EXPECT_TRUE(b.ready);
        EXPECT_EQ(b.credit, Duration{});
        b.ready = false;
    }
    // Time already spent counts when it exceeds the estimate.
    charge_work_budget(b, ms(7), ms(40));
    EXPECT_FALSE(b.ready);
    EXPECT_EQ(b.credit, ms(5));
    charge_work_budget(b, ms(7), ms(40));
    EXPECT_TRUE(b.ready);
}

TEST(WorkBudget, ShareRulesAtTheEdges) {
    WorkBudget b;
    b.enabled = 1;
    b.cost.observe(1e-6);
    for (int i = 0; i < 1000; ++i) charge_work_budget(b, {}, Duration::from_nanos(7));
    EXPECT_FALSE(b.ready);  // 7 ns / 8 is 0 ns: never pays
    EXPECT_EQ(b.credit, Duration{});

    WorkBudget unknown;  // no estimate and nothing spent: runs at once
    unknown.enabled = 1;
    charge_work_budget(unknown, {}, Duration::from_nanos(8));
    EXPECT_TRUE(unknown.ready);

    WorkBudget off;
    charge_work_budget(off, {}, ms(100));
    EXPECT_FALSE(off.ready);

    // The eighth is exact: 9 s + 7 ns gives 1.125 s.
    WorkBudget big;
    big.enabled = 1;
    big.cost.observe(1.125);
    charge_work_budget(big, {}, Duration{9, 7});
    EXPECT_TRUE(big.ready);
    big.ready = false;
    big.cost = {};
    big.cost.observe(1.126);
    charge_work_budget(big, {}, Duration{9, 7});
    EXPECT_FALSE(big.ready);
    EXPECT_EQ(big.credit, (Duration{1, 125'000'000}));

    // Credit saturates instead of wrapping.
    WorkBudget huge;
    huge.enabled = 1;
    huge.credit = Duration::max();
    charge_work_budget(huge, Duration::max(), ms(8));
    EXPECT_TRUE(huge.ready);
}

TEST(ScaledWorkBudget, LoadRatioAndAllowedItems) {
    ScaledWorkBudget b;
    b.item_cost.observe(1e-6);
    const Duration frame = Duration::from_nanos(16'666'667);
    charge_scaled_work_budget(b, ms(4), frame, 1.0f);
    EXPECT_NEAR(b.load_ratio, 0.0005, 1e-12);
    EXPECT_NEAR(static_cast<double>(b.allowed), 500.0, 1.0);
    EXPECT_EQ(b.remaining, ms(4));
    charge_scaled_work_budget(b, ms(4), frame, 0.5f);
    EXPECT_NEAR(b.load_ratio, 0.0005 + 0.0035 * 0.125, 1e-12);
    EXPECT_NEAR(static_cast<double>(b.allowed), 0.0009375 / 2 / 1e-6, 1.0);
    // A frame twice as long halves what the same offer pays for.
    ScaledWorkBudget slow;
    slow.item_cost.observe(1e-6);
    slow.load_ratio = 0.004;
    charge_scaled_work_budget(slow, ms(4), Duration::from_nanos(33'333'334), 1.0f);
    EXPECT_NEAR(slow.load_ratio, 0.004 + (0.002 - 0.004) * 0.125, 1e-9);
}

TEST(ScaledWorkBudget, IntervalsBelowTwoNanosecondsCountAsOne) {
    for (std::uint64_t n : {0u, 1u}) {
        ScaledWorkBudget b;
        charge_scaled_work_budget(b, ms(1), Duration::from_nanos(n), 1.0f);
        EXPECT_DOUBLE_EQ(b.load_ratio, 0.001 * 0.016666667 / 1e-9 * 0.125);
        EXPECT_EQ(b.allowed, 1u);  // no item estimate yet: one item while there is load
    }
    ScaledWorkBudget zero_scale;
    charge_scaled_work_budget(zero_scale, ms(1), ms(16), 0.0f);
    EXPECT_EQ(zero_scale.allowed, 0u);
}

TEST(ScaledWorkBudget, SmallValuesAtTheThresholds) {
    // 2 ns is a real interval: half the ratio of 1 ns.
    ScaledWorkBudget two;
    charge_scaled_work_budget(two, ms(1), Duration::from_nanos(2), 1.0f);
    EXPECT_DOUBLE_EQ(two.load_ratio, 0.001 * 0.016666667 / 2e-9 * 0.125);
    // Any positive scale and ratio allow one item while items have no estimate.
    ScaledWorkBudget tiny;
    charge_scaled_work_budget(tiny, Duration::from_nanos(1), ms(16), 0.005f);
    EXPECT_GT(tiny.load_ratio, 0.0);
    EXPECT_EQ(tiny.allowed, 1u);
    ScaledWorkBudget idle;
    charge_scaled_work_budget(idle, {}, ms(16), 1.0f);
    EXPECT_EQ(idle.load_ratio, 0.0);
    EXPECT_EQ(idle.allowed, 0u);
    ScaledWorkBudget all;
    charge_scaled_work_budget(all, Duration::max(), ms(16), 0.005f);
    EXPECT_EQ(all.allowed, ~std::uint64_t{0});
}

TEST(ScaledWorkBudget, SpawnCreditAtExactlyTheEstimate) {
    ScaledWorkBudget b;
    b.spawn_cost.observe(0.005);
    charge_scaled_work_budget(b, ms(5), ms(16), 1.0f);  // pays at once: no credit
    EXPECT_FALSE(b.credit_ready);
    EXPECT_EQ(b.credit, Duration{});
    const Duration half = Duration::from_nanos(2'500'000);
    charge_scaled_work_budget(b, half, ms(16), 1.0f);
    EXPECT_FALSE(b.credit_ready);
    charge_scaled_work_budget(b, half, ms(16), 1.0f);  // collected exactly 5 ms
    EXPECT_TRUE(b.credit_ready);
    EXPECT_EQ(b.credit, Duration{});
}

TEST(ScaledWorkBudget, LargestOfferAllowsEverythingAndLeavesTheRatio) {
    ScaledWorkBudget b;
    b.load_ratio = 0.25;
    b.item_cost.observe(1e-6);
    charge_scaled_work_budget(b, Duration::max(), ms(16), 1.0f);
    EXPECT_EQ(b.allowed, ~std::uint64_t{0});
    EXPECT_EQ(b.load_ratio, 0.25);
    EXPECT_EQ(b.remaining, Duration::max());
    charge_scaled_work_budget(b, Duration::max(), ms(16), 0.0f);
    EXPECT_EQ(b.allowed, 0u);
    // A huge ratio over a tiny item cost saturates.
    b.load_ratio = 1e30;
    charge_scaled_work_budget(b, ms(1), ms(16), 1.0f);
    EXPECT_EQ(b.allowed, ~std::uint64_t{0});
}

TEST(ScaledWorkBudget, SpawnCreditPaysASlowSpawnOverSeveralFrames) {
    ScaledWorkBudget b;
    b.spawn_cost.observe(0.005);
    charge_scaled_work_budget(b, ms(2), ms(16), 1.0f);
    EXPECT_FALSE(b.credit_ready);
    charge_scaled_work_budget(b, ms(2), ms(16), 1.0f);
    EXPECT_FALSE(b.credit_ready);
    charge_scaled_work_budget(b, ms(2), ms(16), 1.0f);
    EXPECT_TRUE(b.credit_ready);
    EXPECT_EQ(b.credit, Duration{});
    charge_scaled_work_budget(b, ms(2), ms(16), 1.0f);
    EXPECT_FALSE(b.credit_ready);
    EXPECT_EQ(b.credit, ms(2));
    charge_scaled_work_budget(b, {}, ms(16), 1.0f);  // nothing offered: no credit, none lost
    EXPECT_FALSE(b.credit_ready);
    EXPECT_EQ(b.credit, ms(2));
    charge_scaled_work_budget(b, ms(6), ms(16), 1.0f);  // enough at once: no credit needed
    EXPECT_FALSE(b.credit_ready);
    EXPECT_EQ(b.credit, Duration{});
}

}  // namespace
}  // namespace tovek::sim::work_budget_test
