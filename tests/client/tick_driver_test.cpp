#include "client/tick_driver.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace tovek::client {
namespace {

using std::chrono::nanoseconds;

sim::Duration ns(std::uint64_t n) { return sim::Duration::from_nanos(n); }

// A session whose tick costs a fixed time on the manual clock.
struct TimedBody final : TickBody {
    os::ManualClock& clock;
    nanoseconds session_cost;
    nanoseconds presentation_cost{0};
    int end_after = -1;  // ticks after which the session ends
    int ticks = 0;
    int presented = 0;
    TimedBody(os::ManualClock& c, nanoseconds cost) : clock(c), session_cost(cost) {}
    void session_tick(Instant) override {
        clock.advance(session_cost);
        ++ticks;
    }
    bool session_ended() override { return end_after >= 0 && ticks >= end_after; }
    void presentation() override {
        clock.advance(presentation_cost);
        ++presented;
    }
};

struct Step {
    os::ManualClock clock;
    TickDriver driver{clock.now_monotonic()};
    void begin_after(std::uint64_t wall_ns, sim::Duration pacing = sim::kTick) {
        clock.advance(nanoseconds(wall_ns));
        driver.begin_step(clock.now_monotonic(), pacing);
    }
};

TEST(TickDriver, FastDeviceCatchesUpEveryWholeTickAndKeepsTheFraction) {
    Step s;
    s.begin_after(58'333'335);  // 3.5 ticks
    TimedBody body(s.clock, nanoseconds(1'000));
    EXPECT_EQ(run_due_ticks(s.driver, s.clock, body), 3u);
    EXPECT_EQ(s.driver.clock().backlog, ns(8'333'334));
    EXPECT_EQ(s.driver.clock().catchup_steps, 2u);
    EXPECT_EQ(s.driver.clock().budget_yields, 0u);
    EXPECT_EQ(s.driver.dropped_this_step(), sim::Duration{});
    EXPECT_EQ(body.presented, 3);
}

TEST(TickDriver, SlowSessionTickRunsOneTickAndDropsTheRestOfTheWholeTicks) {
    Step s;
    s.begin_after(175'000'003);  // 10.5 ticks
    // Each session tick costs more than the pacing step.
    TimedBody body(s.clock, nanoseconds(20'000'000));
    EXPECT_EQ(run_due_ticks(s.driver, s.clock, body), 1u);
    EXPECT_EQ(s.driver.clock().dropped, ns(150'000'003));
    EXPECT_EQ(s.driver.dropped_this_step(), ns(150'000'003));
    EXPECT_EQ(s.driver.clock().budget_yields, 1u);
    EXPECT_EQ(s.driver.clock().backlog, ns(8'333'333));
    EXPECT_EQ(s.driver.clock().overruns, 1u);  // the whole tick took longer than the pacing step
    EXPECT_EQ(s.driver.clock().max_backlog, ns(175'000'003));
}

TEST(TickDriver, NoTickUntilAWholeTickIsDueAndTheWakeUpNeverPassesIt) {
    Step s;
    s.begin_after(16'666'666);
    TimedBody body(s.clock, nanoseconds(0));
    EXPECT_EQ(run_due_ticks(s.driver, s.clock, body), 0u);
    EXPECT_EQ(s.driver.until_next_tick(), ns(1));
    s.begin_after(1);
    EXPECT_EQ(run_due_ticks(s.driver, s.clock, body), 1u);
    EXPECT_EQ(s.driver.until_next_tick(), ns(16'666'667));
}

TEST(TickDriver, AnEndedSessionStopsTheLoopBeforeItsPresentation) {
    Step s;
    s.begin_after(5 * 16'666'667);
    TimedBody body(s.clock, nanoseconds(0));
    body.end_after = 2;
    EXPECT_EQ(run_due_ticks(s.driver, s.clock, body), 2u);
    EXPECT_EQ(body.presented, 1);
    EXPECT_EQ(s.driver.clock().backlog, ns(3 * 16'666'667));
}

TEST(TickDriver, PacingStepIsTheFramePeriodUpToOneTick) {
    struct Case {
        std::optional<sim::Duration> period;
        sim::Duration step;
    };
    // 144 Hz: 1000 / 144000 s; fps 240: 1 / 240 s; fps 30 and no period: a tick.
    for (const Case c : {Case{ns(6'944'444), ns(6'944'444)}, Case{ns(4'166'667), ns(4'166'667)},
                         Case{ns(33'333'333), sim::kTick}, Case{std::nullopt, sim::kTick},
                         Case{sim::kTick, sim::kTick}}) {
        EXPECT_EQ(pacing_step_for(c.period), c.step);
    }
}

TEST(TickDriver, BudgetModeSharesTheTickWindowAmongTheDueTicks) {
    Step s;
    s.begin_after(2 * 16'666'667 + 6'666'667);  // two whole ticks, 10 ms to the next
    // Window 10 ms (< pacing), three due ticks: 3,333,333 ns each.
    EXPECT_EQ(s.driver.time_per_due_tick(s.clock.now_monotonic()), ns(3'333'333));
    EXPECT_TRUE(s.driver.admit_within_budget(s.clock.now_monotonic()));
    s.clock.advance(nanoseconds(10'000'000));
    EXPECT_FALSE(s.driver.admit_within_budget(s.clock.now_monotonic()));
    EXPECT_EQ(s.driver.clock().backlog, ns(2 * 16'666'667 + 6'666'667));  // budget mode never takes lag
}

TEST(TickDriver, WatchdogGivesUpAfterTenWindowsThatDropTimeWithSlowTicks) {
    Step s;
    TimedBody body(s.clock, nanoseconds(20'000'000));
    int windows = 0;
    bool gave_up = false;
    // Each one-second window: a step that finds 61 ticks due, runs one slow
    // tick and drops the rest.
    while (!gave_up && windows < 20) {
        s.begin_after(1'000'000'000);
        run_due_ticks(s.driver, s.clock, body);
        gave_up = s.driver.watch(true);
        ++windows;
    }
    EXPECT_TRUE(gave_up);
    EXPECT_EQ(windows, 10);
    EXPECT_STREQ(sim::kCannotKeepUpText, "this device cannot keep up with the match");
}

TEST(TickDriver, AGoodWindowOrAHiddenSessionRestartsTheWatchdogCount) {
    Step s;
    TimedBody slow(s.clock, nanoseconds(20'000'000));
    TimedBody fast(s.clock, nanoseconds(1'000));
    const auto window = [&](TimedBody& body, bool live) {
        s.begin_after(1'000'000'000);
        run_due_ticks(s.driver, s.clock, body);
        return s.driver.watch(live);
    };
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(window(slow, true));
    EXPECT_FALSE(window(slow, false));  // not live: the record is cleared
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(window(slow, true));
    EXPECT_FALSE(window(fast, true));
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(window(slow, true));
    EXPECT_TRUE(window(slow, true));
}

}  // namespace
}  // namespace tovek::client
