#include <gtest/gtest.h>

#include <optional>

#include "client/frame/frame_budget.hpp"

namespace tovek::client::frame_budget_test {
namespace {

sim::Duration ns(std::uint64_t n) { return sim::Duration::from_nanos(n); }

sim::CostEstimate estimate_of(double seconds) {
    sim::CostEstimate e;
    e.observe(seconds);
    return e;
}

TEST(FrameBudget, DefaultPacingWithoutEstimatesOffersAnEighthOfATickFirst) {
    FrameBudgetInputs in;
    in.since_idle = ns(5'000'000);
    double smoothed = 0.0;
    const FrameBudget b = derive_frame_budget(in, smoothed);
    EXPECT_EQ(b.target, ns(16'666'667));
    EXPECT_EQ(b.tick_cost, ns(0));
    // Nothing is held back for drawing before the first measured frame.
    EXPECT_EQ(b.preparation, ns(16'666'667));
    // 16,666,667 / 8 = 2,083,333.375 ns.
    EXPECT_EQ(b.cap, ns(2'083'333));
    EXPECT_EQ(b.until_tick, ns(11'666'667));
    EXPECT_EQ(b.available, ns(11'666'667));
    EXPECT_EQ(b.offered, ns(2'083'333));
    EXPECT_EQ(b.interval, ns(16'666'667));
    EXPECT_FLOAT_EQ(b.density, 1.0f);
}

TEST(FrameBudget, TimeUntilTheNextTick) {
    struct Row {
        std::uint64_t lag, since_idle, draw_ns, until, available, offered;
        std::uint64_t target_ns = 0, tick_cost_ns = 0;  // 0: none
        std::optional<std::uint64_t> cap = std::nullopt;  // none: not checked
    };
    // Unless stated the cap does not bind (it is a tick less the draw), so
    // W = A; a late frame (A = 0: the draw reaches past the tick) offers the
    // 2 ms late allowance instead of nothing, within the cap K.
    const Row rows[] = {
        {4'000'000, 2'000'000, 0, 10'666'667, 10'666'667, 10'666'667},        // 16.67 - 4 - 2 ms
        {4'000'000, 2'000'000, 3'000'000, 10'666'667, 7'666'667, 7'666'667},  // less the draw estimate
        {15'666'667, 0, 500'000, 1'000'000, 500'000, 500'000},                // 1 ms before the tick: no floor
        {4'000'000, 2'000'000, 12'000'000, 10'666'667, 0, 2'000'000},         // the draw does not fit
        {16'666'667, 0, 0, 0, 0, 2'000'000},                                  // a tick is already due
        {0, 16'666'668, 0, 0, 0, 2'000'000},                                  // the idle step was a tick ago
        {0, 1'000'000'000, 0, 0, 0, 2'000'000},                               // whole seconds since the idle step
        {1'000'000'000, 0, 0, 0, 0, 2'000'000},                               // a lag of whole seconds
        // A 144 Hz display (1/144 s = 6,944,444 ns), drawing 5 ms, a 1 ms
        // tick, the frame starting 3 ms before the tick: the draw reaches
        // past the tick (A = 0), but the frame is on time for its own
        // interval, where K = 6,944,444 - 5,000,000 - 1,000,000 = 944,444 ns
        // is left: it is offered K, not the 2 ms that would make it miss
        // the display's interval (5 + 2 + 1 ms > 6.944 ms).
        {13'666'667, 0, 5'000'000, 3'000'000, 0, 944'444, 6'944'444, 1'000'000, 944'444},
        // A device drawing for longer than a tick has no room anywhere
        // (K = 0): it still gets the whole allowance, or no job would ever
        // move on.
        {4'000'000, 2'000'000, 50'000'000, 10'666'667, 0, 2'000'000, 0, 1'000'000, 0},
    };
    for (const Row& r : rows) {
        FrameBudgetInputs in;
        in.lag = ns(r.lag);
        in.since_idle = ns(r.since_idle);
        if (r.draw_ns != 0) in.draw_cost = estimate_of(static_cast<double>(r.draw_ns) * 1e-9);
        if (r.target_ns != 0) in.target = ns(r.target_ns);
        if (r.tick_cost_ns != 0) in.session_tick_cost = estimate_of(static_cast<double>(r.tick_cost_ns) * 1e-9);
        double smoothed = 1.0;  // falls to the preparation time at once
        const FrameBudget b = derive_frame_budget(in, smoothed);
        EXPECT_EQ(b.until_tick, ns(r.until)) << r.lag << " " << r.since_idle;
        EXPECT_EQ(b.available, ns(r.available)) << r.lag << " " << r.since_idle;
        EXPECT_EQ(b.offered, ns(r.offered)) << r.lag << " " << r.since_idle;
        if (r.cap) {
            EXPECT_EQ(b.cap, ns(*r.cap)) << r.lag << " " << r.since_idle;
        }
    }
}

// Replay file work during play takes the larger of two offers: what the cap
// leaves after the frame's own time, and what the next tick leaves after the
// draw estimate. 2^-8 s = 3,906,250 ns keeps the estimate exact.
TEST(FrameBudget, ReplayWorkTakesTheLargerOfTheCapLeftoverAndTheTickLeftover) {
    struct Row {
        const char* what;
        std::uint64_t cap, frame_time, until_tick;
        std::optional<double> draw_seconds;
        std::uint64_t allowance;
    };
    const Row rows[] = {
        {"the cap's leftover wins", 4'000'000, 500'000, 2'000'000, 0.00390625, 3'500'000},
        {"the tick's leftover wins", 4'000'000, 1'000'000, 10'000'000, 0.00390625, 6'093'750},
        {"both used up", 2'000'000, 5'000'000, 3'000'000, 0.00390625, 0},
        {"no draw estimate yet", 1'000'000, 2'000'000, 6'000'000, std::nullopt, 6'000'000},
    };
    for (const Row& r : rows) {
        const sim::CostEstimate draw = r.draw_seconds ? estimate_of(*r.draw_seconds) : sim::CostEstimate{};
        EXPECT_EQ(replay_work_allowance(ns(r.cap), ns(r.frame_time), ns(r.until_tick), draw), ns(r.allowance))
            << r.what;
    }
    // The time to the tick as the frame measures it: a tick less the lag,
    // less the time since the idle step.
    EXPECT_EQ(time_until_tick(ns(4'000'000), ns(2'000'000)), ns(10'666'667));
    EXPECT_EQ(time_until_tick(ns(16'666'667), ns(0)), ns(0));
}

TEST(FrameBudget, PreparationTimeSubtractsDrawAndTickCosts) {
    FrameBudgetInputs in;
    in.target = ns(33'333'333);  // capped at one tick
    in.draw_cost = estimate_of(0.004);
    in.session_tick_cost = estimate_of(0.002);
    double smoothed = 0.0;
    const FrameBudget b = derive_frame_budget(in, smoothed);
    EXPECT_EQ(b.target, ns(33'333'333));
    EXPECT_EQ(b.tick_cost, ns(2'000'000));
    EXPECT_EQ(b.preparation, ns(10'666'667));
    EXPECT_EQ(b.interval, ns(33'333'333));
}

TEST(FrameBudget, TheCapDropsAtOnceAndRisesByEighths) {
    FrameBudgetInputs in;
    in.draw_cost = estimate_of(0.010);  // P = 6,666,667 ns
    double smoothed = 0.012;
    EXPECT_EQ(derive_frame_budget(in, smoothed).cap, ns(6'666'667));
    EXPECT_DOUBLE_EQ(smoothed, 0.006666667);
    in.draw_cost = estimate_of(0.002);  // P = 14,666,667 ns
    // 6,666,667 + (14,666,667 - 6,666,667) / 8 = 7,666,667.
    EXPECT_EQ(derive_frame_budget(in, smoothed).cap, ns(7'666'667));
    EXPECT_EQ(derive_frame_budget(in, smoothed).cap, ns(8'541'667));  // + 7,000,000 / 8
}

TEST(FrameBudget, DensityIsClampedToTheUnitRange) {
    for (const auto& [given, kept] : {std::pair{1.5f, 1.0f}, {-0.25f, 0.0f}, {0.4f, 0.4f}}) {
        FrameBudgetInputs in;
        in.controller_density = given;
        double smoothed = 0.0;
        EXPECT_FLOAT_EQ(derive_frame_budget(in, smoothed).density, kept);
    }
}

TEST(FrameBudget, DrawCostRisesByHalfAndFallsByAnEighth) {
    sim::CostEstimate draw;
    const auto sample = [](std::uint64_t wall, std::uint64_t wait, std::uint64_t optional) {
        return measured_draw_cost({ns(wall), ns(wait), ns(optional)});
    };
    draw.observe(sample(9'000'000, 1'000'000, 4'000'000));  // 4 ms
    EXPECT_DOUBLE_EQ(draw.mean, 0.004);
    draw.observe(sample(12'000'000, 2'000'000, 2'000'000));  // 8 ms: half of the 4 ms jump
    EXPECT_NEAR(draw.mean, 0.006, 1e-15);
    draw.observe(sample(1'000'000, 3'000'000, 0));  // saturates to 0: an eighth of the 6 ms fall
    EXPECT_NEAR(draw.mean, 0.00525, 1e-15);
}

TEST(FrameBudget, RateCheckCostCarriesTheTicksOfOneInterval) {
    const FrameCosts costs{ns(10'000'000), ns(2'000'000), ns(3'000'000)};
    // 5 ms drawing plus one tick's 1 ms session cost per tick of the target.
    EXPECT_NEAR(static_cast<double>(rate_check_cost(costs, ns(16'666'667), ns(1'000'000)).total_nanos()), 6'000'000.0, 1.0);
    EXPECT_NEAR(static_cast<double>(rate_check_cost(costs, ns(33'333'334), ns(1'000'000)).total_nanos()), 7'000'000.0, 1.0);
    EXPECT_EQ(rate_check_cost({ns(1'000'000), ns(2'000'000), ns(0)}, ns(16'666'667), ns(0)), ns(0));
}

TEST(FrameBudget, OnlyAFullyPlayingVisibleFrameCounts) {
    FrameCountConditions all{true, true, true, false, true, false, true, false, true};
    EXPECT_TRUE(frame_counts(all));
    const auto without = [&](auto member, bool value) {
        FrameCountConditions c = all;
        c.*member = value;
        return frame_counts(c);
    };
    EXPECT_FALSE(without(&FrameCountConditions::follows_subject, false));
    EXPECT_FALSE(without(&FrameCountConditions::view_prepared, false));
    EXPECT_FALSE(without(&FrameCountConditions::first_view_frame_presented, false));
    EXPECT_FALSE(without(&FrameCountConditions::link_stalled, true));
    EXPECT_FALSE(without(&FrameCountConditions::game_screen, false));
    EXPECT_FALSE(without(&FrameCountConditions::help_shown, true));
    EXPECT_FALSE(without(&FrameCountConditions::focused, false));
    EXPECT_FALSE(without(&FrameCountConditions::occluded, true));
    EXPECT_FALSE(without(&FrameCountConditions::has_area, false));
}

TEST(FrameBudget, TraceOnlyForUnpresentedSlowOrLateFrames) {
    FrameTrace t;
    t.target = ns(16'666'667);
    t.wall = ns(16'666'667);
    t.gap = ns(20'833'333);  // 1.25 T is 20,833,333.75 ns
    t.presented = true;
    EXPECT_EQ(frame_trace_line(t), std::nullopt);
    t.gap = ns(20'833'334);
    EXPECT_TRUE(frame_trace_line(t).has_value());
    // A gap of exactly 1.25 T does not exceed it.
    t.target = t.wall = ns(16'666'668);
    t.gap = ns(20'833'335);
    EXPECT_EQ(frame_trace_line(t), std::nullopt);
    t.target = ns(16'666'667);
    t.gap = ns(0);
    t.wall = ns(16'666'668);
    EXPECT_TRUE(frame_trace_line(t).has_value());
    FrameTrace u;
    u.wall = ns(1'234'567);
    u.preparation = ns(999);
    u.draw = ns(2'000'001);
    u.optional = ns(300'000);
    u.wait = ns(45'000);
    u.gap = ns(0);
    u.presented = false;
    u.target = ns(16'666'667);
    u.quality = 0.8f;
    EXPECT_EQ(frame_trace_line(u),
              "frame_trace wall_us=1234 preparation_us=0 draw_us=2000 optional_us=300 wait_us=45 gap_us=0 "
              "presented=false target_us=16666 quality=0.800");
}

TEST(FrameBudget, InitialTurnLineInNanoseconds) {
    EXPECT_EQ(initial_turn_line(ns(2'083'333), ns(1'000'001), ns(12'666'667), ns(5'000'000)),
              "initial_turn_stats offered_ns=2083333 spent_ns=1000001 tick_until_ns=12666667 draw_until_ns=5000000");
    EXPECT_EQ(initial_turn_line(sim::Duration{2, 5}, sim::Duration{}, sim::Duration{}, sim::Duration{1, 0}),
              "initial_turn_stats offered_ns=2000000005 spent_ns=0 tick_until_ns=0 draw_until_ns=1000000000");
}

TEST(FrameBudget, InitialSceneLineCarriesTheReadinessAndTheFramesTimes) {
    InitialSceneTrace t;
    t.readiness = "chunks=3 dynamic_wait=false";
    t.eye = world::Position{{10, -2, 300}, {0.5f, 0.25f, 0.0f}};
    t.overview = false;
    t.cap = ns(2'083'333);
    t.lag = ns(4'000'000);
    t.since_idle = ns(1'500'000);
    t.draw_cost = ns(3'000'001);
    t.tick_cost = ns(700'000);
    t.offered = ns(2'083'333);
    t.water_offer = ns(2'000'000);
    t.meshing_offer = ns(1'250'000);
    t.remaining = ns(1'999'999);
    // One tick is 16,666,667 ns: 4 ms of lag leave 12,666,667 to the tick.
    EXPECT_EQ(initial_scene_line(t),
              "initial_scene_stats progress=chunks=3 dynamic_wait=false eye=Position { cell: [10, -2, 300], offset: "
              "[0.5, 0.25, 0.0] } overview=false available_ns=2083333 tick_until_ns=12666667 "
              "elapsed_update_ns=1500000 draw_cost_ns=3000001 core_cost_ns=700000 offered_work_ns=2083333 "
              "water_offer_ns=2000000 remesh_offer_ns=1250000 work_us=1999");
    // A tick of lag or more leaves nothing before the tick.
    for (const std::uint64_t lag : {16'666'667ull, 40'000'000ull}) {
        t.lag = ns(lag);
        t.overview = true;
        const std::string line = initial_scene_line(t);
        EXPECT_NE(line.find(" overview=true available_ns=2083333 tick_until_ns=0 elapsed_update_ns="), std::string::npos)
            << line;
    }
}

// A fast frame keeps its plain offer min(A, K) even where K is under the
// late allowance: a 240 Hz display (T = 4,166,667 ns) with a 2.5 ms draw
// leaves K = 1,666,667 ns, and A = 16,666,667 - 4,000,000 - 1,000,000 -
// 2,500,000 = 9,166,667 ns.
TEST(FrameBudget, AFastFrameWithACapUnderTheLateAllowanceKeepsTheCap) {
    FrameBudgetInputs in;
    in.target = ns(4'166'667);
    in.draw_cost = estimate_of(0.0025);
    in.lag = ns(4'000'000);
    in.since_idle = ns(1'000'000);
    double smoothed = 1.0;
    const FrameBudget b = derive_frame_budget(in, smoothed);
    EXPECT_EQ(b.cap, ns(1'666'667));
    EXPECT_EQ(b.available, ns(9'166'667));
    EXPECT_EQ(b.offered, ns(1'666'667));
}

}  // namespace
}  // namespace tovek::client::frame_budget_test

namespace tovek::client::frame_budget_test {
namespace {

// The particles' offer beside 11 work slots, out of 1.2 ms of work time,
// with ticks costing 1 ms: at 60 frames a second the equal share; at 10 a
// second (six ticks a frame) the share the tick window gives without the
// drawing, (16,666,667 - 1,000,000) / 12 = 1,305,555 ns, wherever the
// interval has room for it beside the drawing, six ticks and the 1.2 ms.
TEST(FrameBudget, BelowSixtyFramesASecondTheEffectsKeepTheirShareOfTheInterval) {
    struct Case {
        const char* what;
        std::uint64_t target;
        double draw_seconds;
        bool prepared;
        std::uint64_t offer;
    };
    const Case cases[] = {
        {"one tick a frame: the equal share", 16'666'667, 0.015, true, 100'000},
        {"ten a second, drawing 15 ms: the tick window's share", 100'000'000, 0.015, true, 1'305'555},
        // 100 - 92.5 - 6 - 1.2 ms leaves 0.3 ms beside the share.
        {"ten a second, drawing 92.5 ms: what the interval has room for", 100'000'000, 0.0925, true, 400'000},
        {"ten a second, drawing 95 ms: no room, the equal share", 100'000'000, 0.095, true, 100'000},
        {"ten a second, not yet prepared: the whole window", 100'000'000, 0.015, false, 15'666'667},
        {"one tick a frame, not yet prepared: all of the work time", 16'666'667, 0.015, false, 1'200'000},
    };
    for (const Case& c : cases) {
        FrameBudget b;
        b.target = ns(c.target);
        b.tick_cost = ns(1'000'000);
        EXPECT_EQ(effects_offer(b, estimate_of(c.draw_seconds), ns(1'200'000), 11, c.prepared), ns(c.offer)) << c.what;
    }
}

}  // namespace
}  // namespace tovek::client::frame_budget_test
