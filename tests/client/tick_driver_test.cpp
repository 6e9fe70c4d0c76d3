#include "client/frame/tick_driver.hpp"

#include <gtest/gtest.h>

#include "client/frame/replay_pacing.hpp"

#include <chrono>

namespace tovek::client::tick_driver_test {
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
    TickMode next_mode() override { return mode_after_tick; }
    TickMode mode_after_tick = TickMode::Lag;
};

struct Step {
    os::ManualClock clock;
    TickDriver driver{clock.now_monotonic()};
    void begin_after(std::uint64_t wall_ns, sim::Duration pacing = sim::kTick, double rate = 1.0) {
        clock.advance(nanoseconds(wall_ns));
        driver.begin_step(clock.now_monotonic(), pacing, rate);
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
    EXPECT_EQ(s.driver.clock().backlog, ns(2 * 16'666'667 + 6'666'667));  // the share takes no lag
    // 10 ms later the share is gone; this step came 40 ms after the one
    // before (late), so the tick still runs within the late tick window and
    // takes a tick the wall time owes.
    s.clock.advance(nanoseconds(10'000'000));
    EXPECT_TRUE(s.driver.admit_within_budget(s.clock.now_monotonic()));
    EXPECT_EQ(s.driver.clock().backlog, ns(16'666'667 + 6'666'667));
    s.clock.advance(nanoseconds(6'666'668));  // past the window
    EXPECT_FALSE(s.driver.admit_within_budget(s.clock.now_monotonic()));
}

// A replay with events to read: after the first tick (always lag mode) the
// ticks run while the tick window's share covers the larger of the session
// tick's and the whole tick's cost. By hand: lag 2 ticks + 10 ms; the lag
// tick leaves 1 tick + 10 ms, so q = 1 and the window is the 6,666,667 ns to
// the next tick. Each tick costs 1 ms of session and 0.5 ms of presentation,
// so the larger cost is 1.5 ms. After tick 1 (1.5 ms spent): (6,666,667 -
// 1,500,000) / 2 = 2,583,333 >= 1.5 ms, run; after tick 2 (3 ms):
// 1,833,333, run; after tick 3 (4.5 ms): 1,083,333, which covers the
// session tick alone but not the whole tick: refused by the share. The
// step came 43 ms after the one before, so it is late: ticks go on while
// the time spent plus 1.5 ms stays within the pacing step (16,666,667 ns):
// eleven ticks (16.5 ms); the first beyond the share takes the whole tick
// of lag left, so 10 ms stay.
TEST(TickDriver, BudgetModeRunsTicksWhileTheWindowsShareCoversTheLargerCostAndKeepsTheLag) {
    Step s;
    s.begin_after(2 * 16'666'667 + 10'000'000);
    TimedBody body(s.clock, nanoseconds(1'000'000));
    body.presentation_cost = nanoseconds(500'000);
    body.mode_after_tick = TickMode::Budget;
    EXPECT_EQ(run_due_ticks(s.driver, s.clock, body), 11u);
    EXPECT_EQ(body.presented, 11);
    EXPECT_EQ(s.driver.clock().backlog, ns(10'000'000));
    EXPECT_EQ(s.driver.clock().catchup_steps, 0u);
    EXPECT_EQ(s.driver.clock().budget_yields, 0u);
    EXPECT_EQ(s.driver.dropped_this_step(), sim::Duration{});

    // The same step without events to read paces on the lag alone: the two
    // whole ticks it holds run, the 10 ms stay.
    Step lag;
    lag.begin_after(2 * 16'666'667 + 10'000'000);
    TimedBody live(lag.clock, nanoseconds(1'000'000));
    live.presentation_cost = nanoseconds(500'000);
    EXPECT_EQ(run_due_ticks(lag.driver, lag.clock, live), 2u);
    EXPECT_EQ(lag.driver.clock().backlog, ns(10'000'000));
}

// A share exactly as long as the tick's cost still admits the tick. Ticks
// that take no time cost the 1 ns floor; a lag of 2 ticks less 1 ns leaves,
// after the first tick, no whole tick due and 1 ns to the next one: a share
// of 1 ns for one more (budget) tick, after which the replay reads nothing.
TEST(TickDriver, BudgetModeAdmitsATickWhoseShareEqualsItsCost) {
    struct OneBudgetTick final : TickBody {
        int ticks = 0;
        void session_tick(Instant) override { ++ticks; }
        bool session_ended() override { return false; }
        void presentation() override {}
        TickMode next_mode() override { return ticks < 2 ? TickMode::Budget : TickMode::Lag; }
    };
    Step s;
    s.begin_after(2 * 16'666'667 - 1);
    OneBudgetTick body;
    EXPECT_EQ(run_due_ticks(s.driver, s.clock, body), 2u);
    EXPECT_EQ(s.driver.clock().backlog, ns(16'666'666));
}

// A tick overruns only when it takes longer than the pacing step.
TEST(TickDriver, ATickOverrunsOnlyBeyondThePacingStep) {
    Step s;
    s.begin_after(16'666'667, ns(4'166'667));
    const Instant start = s.clock.now_monotonic();
    s.driver.finish_tick(start, start + nanoseconds(4'166'667));
    EXPECT_EQ(s.driver.clock().overruns, 0u);
    s.driver.finish_tick(start, start + nanoseconds(4'166'668));
    EXPECT_EQ(s.driver.clock().overruns, 1u);
}

// The first iteration is lag mode whatever the replay wants: less than a
// tick of lag runs nothing.
TEST(TickDriver, BudgetModeNeverStartsAStep) {
    Step s;
    s.begin_after(16'666'666);
    TimedBody body(s.clock, nanoseconds(0));
    body.mode_after_tick = TickMode::Budget;
    EXPECT_EQ(run_due_ticks(s.driver, s.clock, body), 0u);
}

// What a replay's player may spend in a tick, by hand: lag 2 ticks +
// 10,000,001 ns leaves 6,666,666 ns to the next tick, shared by 3 due ticks:
// 2,222,222 ns each.
TEST(TickDriver, TheReplayWorkBudgetIsTheTicksShareLessDrawAndSessionTickCostsOrTheLateWindowsRest) {
    Step s;
    s.begin_after(2 * 16'666'667 + 10'000'001);
    sim::CostEstimate draw;
    EXPECT_EQ(s.driver.replay_work_budget(s.clock.now_monotonic(), draw), ns(2'222'222));
    draw.observe(0.0005);
    EXPECT_EQ(s.driver.replay_work_budget(s.clock.now_monotonic(), draw), ns(1'722'222));
    // A tick of 1 ms: the lag then holds one whole tick, 1 ms of the
    // 6,666,666 ns is spent, and the session tick's cost is 1 ms:
    // 5,666,666 / 2 - 500,000 - 1,000,000.
    TimedBody body(s.clock, nanoseconds(1'000'000));
    ASSERT_TRUE(s.driver.admit(s.clock.now_monotonic()));
    const Instant start = s.clock.now_monotonic();
    body.session_tick(start);
    s.driver.finish_session_tick(start, s.clock.now_monotonic());
    EXPECT_EQ(s.driver.replay_work_budget(s.clock.now_monotonic(), draw), ns(1'333'333));
    // A draw that costs the whole share leaves nothing of it; this step came
    // 43 ms after the one before (late), so the player gets what is left of
    // the late tick window: 16,666,667 - 1,000,000 spent - 1,000,000 for
    // the session tick.
    sim::CostEstimate slow_draw;
    slow_draw.observe(0.003);
    EXPECT_EQ(s.driver.replay_work_budget(s.clock.now_monotonic(), slow_draw), ns(14'666'667));
    // A step that came within a tick is not late: nothing.
    Step fast;
    fast.begin_after(16'666'667);
    sim::CostEstimate slower_draw;
    slower_draw.observe(0.010);  // more than the 8,333,333 ns share
    EXPECT_EQ(fast.driver.replay_work_budget(fast.clock.now_monotonic(), slower_draw), sim::Duration{});
}

// A replay watched on the manual clock: each idle step follows a frame of
// `frame` ns; the playback clock runs at `rate` times the wall time from
// the first step, a recorded tick lies every 1/60 s of it, and a tick plays
// the next recorded tick once the playback clock has reached it (at most
// one per tick, as the replay's player reads them). Events are due (budget
// mode) while a recorded tick is due.
struct WatchedReplay final : TickBody {
    os::ManualClock& clock;
    double rate;
    Instant start;
    bool replay = true;
    std::uint64_t played = 0;
    WatchedReplay(os::ManualClock& c, double r) : clock(c), rate(r), start(c.now_monotonic()) {}
    bool due() const {
        const double position = rate * std::chrono::duration<double>(clock.now_monotonic() - start).count();
        return static_cast<double>(played + 1) * (1.0 / 60.0) <= position;
    }
    void session_tick(Instant) override {
        clock.advance(nanoseconds(400'000));
        if (!replay || due()) ++played;
    }
    bool session_ended() override { return false; }
    void presentation() override { clock.advance(nanoseconds(100'000)); }
    TickMode next_mode() override { return replay && due() ? TickMode::Budget : TickMode::Lag; }
};

// Over frames of 4, 16, 50, 200 and 333 ms and speeds 0.5, 1 and 2, with a
// tick costing 0.5 ms (live play keeps up at every frame length: 20 ticks
// of a 333 ms frame take 10 ms, within the pacing step), ten seconds of the
// clock play the replay within 10 % of its speed. The tick window's share
// alone gave one tick per frame on frames longer than a tick (at 200 ms,
// 5 ticks a second whatever the speed).
TEST(TickDriver, AReplayKeepsItsSpeedOnEveryFrameLengthWhereLivePlayKeepsUp) {
    for (const std::uint64_t frame_ms : {4, 16, 50, 200, 333}) {
        for (const double rate : {0.5, 1.0, 2.0}) {
            for (const bool replay : {false, true}) {
                Step s;
                WatchedReplay body(s.clock, replay ? rate : 1.0);
                body.replay = replay;
                const std::uint64_t steps = 10'000 / frame_ms;
                for (std::uint64_t i = 0; i < steps; ++i) {
                    s.begin_after(frame_ms * 1'000'000, sim::kTick, replay ? rate : 1.0);
                    run_due_ticks(s.driver, s.clock, body);
                }
                const double seconds = std::chrono::duration<double>(s.clock.now_monotonic() - body.start).count();
                const double expected = 60.0 * (replay ? rate : 1.0) * seconds;
                EXPECT_NEAR(static_cast<double>(body.played), expected, 0.1 * expected)
                    << (replay ? "replay " : "live ") << frame_ms << " ms frames at " << rate << "x";
            }
        }
    }
}

// The weather after the ticks gets at most one late allowance per idle
// step, whatever the backlog: a late step (a 250 ms draw, ten ticks due)
// offers the first update 2 ms and every further one nothing; a fast step
// offers each the tick's share less the draw.
TEST(TickDriver, WorkAfterTheTicksGetsOneLateAllowancePerStep) {
    Step s;
    s.begin_after(10 * 16'666'667 + 5'000'000);
    sim::CostEstimate slow_draw;
    slow_draw.observe(0.25);
    sim::Duration total;
    for (int tick = 0; tick < 10; ++tick) {
        total = sim::saturating_add(total, s.driver.tick_work_time(s.clock.now_monotonic(), slow_draw));
    }
    EXPECT_EQ(total, sim::kLateWork);
    // The next step has its own.
    s.begin_after(16'666'667);
    EXPECT_EQ(s.driver.tick_work_time(s.clock.now_monotonic(), slow_draw), sim::kLateWork);
    // A fast step: 11,666,667 ns to the next tick, one due tick, a 4 ms
    // draw: 5,833,334 (rounded) - 4,000,000 each time, never the allowance.
    Step fast;
    fast.begin_after(16'666'667 + 5'000'000);
    sim::CostEstimate draw;
    draw.observe(0.004);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fast.driver.tick_work_time(fast.clock.now_monotonic(), draw), ns(1'833'334));
    }
}

TEST(ReplayPacing, TheNextTicksModeFollowsThePlaybacksState) {
    const auto lag = TickMode::Lag;
    const auto budget = TickMode::Budget;
    const sim::Duration at = ns(5'000'000);
    // A streaming playback with its next event due now, running.
    net::ReplayPace due;
    due.clock = true;
    due.streaming = true;
    due.next_event = at;
    due.position = at;
    const ReplayJump none;
    const ReplayJump rewinding{true, false};
    const ReplayJump seeking{false, true};
    struct Row {
        const char* what;
        net::ReplayPace pace;
        ReplayJump jump;
        TickMode mode;
    };
    const auto with = [&](auto change) {
        net::ReplayPace p = due;
        change(p);
        return p;
    };
    const Row rows[] = {
        {"next event due now", due, none, budget},
        {"next event 1 ns later", with([&](auto& p) { p.next_event = ns(5'000'001); }), none, lag},
        {"next event passed", with([&](auto& p) { p.next_event = ns(1); }), none, budget},
        {"no playback clock", with([](auto& p) { p.clock = false; }), none, lag},
        {"rewind pending", due, rewinding, lag},
        {"disconnected", with([](auto& p) { p.disconnected = true; }), none, lag},
        {"paused, nothing pending", with([](auto& p) { p.paused = true; }), none, lag},
        {"paused, bootstrapping", with([](auto& p) { p.paused = true, p.streaming = false; }), none, lag},
        {"paused, a step pending", with([](auto& p) { p.paused = true, p.step_pending = true; }), none, budget},
        {"paused, a skip pending", with([](auto& p) {
             p.paused = true, p.skip_pending = true, p.next_event = ns(9'000'000);
         }),
         none, budget},
        {"paused, a seek pending", with([](auto& p) { p.paused = true, p.next_event = ns(9'000'000); }), seeking,
         budget},
        {"bootstrapping or waiting", with([](auto& p) { p.streaming = false, p.all_read = true; }), none, budget},
        {"all events read", with([](auto& p) { p.all_read = true, p.next_event.reset(); }), none, lag},
        {"all read, a skip pending", with([](auto& p) { p.all_read = true, p.skip_pending = true; }), none, lag},
        {"a step pending, event later", with([](auto& p) {
             p.step_pending = true, p.next_event = ns(9'000'000);
         }),
         none, budget},
        {"rewind while skipping", with([](auto& p) { p.skip_pending = true; }), rewinding, lag},
    };
    for (const Row& row : rows) EXPECT_EQ(replay_tick_mode(row.pace, row.jump), row.mode) << row.what;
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
}  // namespace tovek::client::tick_driver_test
