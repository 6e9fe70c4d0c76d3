#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "client/frame/frame_pacer.hpp"
#include "client/frame/frame_time_controller.hpp"
#include "client/diagnostics/timing_histogram.hpp"
#include "client/shell/output.hpp"
#include "platform/os/clock.hpp"

namespace tovek::client::frame_pacing_test {
namespace {

using namespace std::chrono_literals;

sim::Duration ns(std::uint64_t n) { return sim::Duration::from_nanos(n); }

TEST(FramePacer, DeadlinesStayOnTheRefreshGrid) {
    os::ManualClock clock;
    FramePacer p;
    p.deadline = clock.now_monotonic();
    EXPECT_TRUE(p.set_refresh_rate(clock.now_monotonic(), 60'000));
    const Instant grid = p.deadline;
    clock.advance(5ms);  // this frame is 5 ms late
    ASSERT_TRUE(p.on_deadline(clock.now_monotonic(), 0, false, true, false));
    EXPECT_EQ(p.deadline - clock.now_monotonic(), 11'666'667ns);
    EXPECT_EQ(p.deadline - grid, 16'666'667ns);
    // Until the frame is drawn no further redraw is asked for.
    clock.advance(20ms);
    EXPECT_FALSE(p.on_deadline(clock.now_monotonic(), 0, false, true, false));
    p.after_redraw(clock.now_monotonic(), true);
    // 25 ms after the grid point: the next point is 33.3 ms after it.
    ASSERT_TRUE(p.on_deadline(clock.now_monotonic(), 0, false, true, false));
    EXPECT_EQ(p.deadline - grid, 33'333'334ns);
}

TEST(FramePacer, PeriodsAndTargets) {
    FramePacer p;
    EXPECT_EQ(p.frame_period(0), std::nullopt);
    EXPECT_EQ(p.target_interval(0, true), std::nullopt);
    p.refresh_mhz = 60'000;
    EXPECT_EQ(p.frame_period(0), ns(16'666'667));
    EXPECT_EQ(p.target_interval(144, true), ns(16'666'667));  // the display is the slower
    EXPECT_EQ(p.target_interval(144, false), ns(6'944'444));
    EXPECT_EQ(p.target_interval(30, true), ns(33'333'333));
    p.refresh_mhz = 144'000;
    EXPECT_EQ(p.frame_period(0), ns(6'944'444));
    EXPECT_EQ(p.frame_period(2'000'000'000), ns(1));
    EXPECT_EQ(p.frame_period(4'294'967'295u), ns(1));
    EXPECT_EQ(p.frame_period(240), ns(4'166'667));
}

TEST(FramePacer, PresentationPacesWithoutARate) {
    os::ManualClock clock;
    clock.advance(1s);
    FramePacer p;
    p.refresh_mhz = 60'000;
    // Vertical sync on and no cap: every idle step may draw once the last
    // redraw is done, and the deadline follows the clock.
    ASSERT_TRUE(p.on_deadline(clock.now_monotonic(), 0, true, true, false));
    EXPECT_EQ(p.deadline, clock.now_monotonic());
    EXPECT_FALSE(p.on_deadline(clock.now_monotonic(), 0, true, true, false));
    // A frame that drew nothing makes the next one due a tick later.
    p.after_redraw(clock.now_monotonic(), false);
    EXPECT_EQ(p.deadline - clock.now_monotonic(), 16'666'667ns);
    EXPECT_FALSE(p.on_deadline(clock.now_monotonic(), 0, true, true, false));
    clock.advance(16'666'667ns);
    EXPECT_FALSE(p.on_deadline(clock.now_monotonic(), 0, true, false, false));  // minimised
    EXPECT_FALSE(p.on_deadline(clock.now_monotonic(), 0, true, true, true));   // occluded
    EXPECT_TRUE(p.on_deadline(clock.now_monotonic(), 0, true, true, false));
    // A changed rate makes the next frame due at once.
    clock.advance(3ms);
    EXPECT_FALSE(p.set_refresh_rate(clock.now_monotonic(), 60'000));
    EXPECT_TRUE(p.set_refresh_rate(clock.now_monotonic(), 75'000));
    EXPECT_EQ(p.deadline, clock.now_monotonic());
    EXPECT_FALSE(p.redraw_due);
}

TEST(FramePacer, TimeUntilFrame) {
    os::ManualClock clock;
    clock.advance(1s);
    const Instant now = clock.now_monotonic();
    FramePacer p;
    p.deadline = now + 4ms;
    const sim::Duration interval = ns(16'666'667);
    // Deadline-paced (a cap, or no vertical sync with a known rate).
    EXPECT_EQ(p.time_until_frame(now, std::nullopt, interval, 60, true, true, false), ns(4'000'000));
    EXPECT_EQ(p.time_until_frame(now, std::nullopt, interval, 60, true, false, false), sim::Duration{});
    EXPECT_EQ(p.time_until_frame(now, std::nullopt, interval, 60, true, true, true), sim::Duration{});
    p.redraw_due = true;
    EXPECT_EQ(p.time_until_frame(now, std::nullopt, interval, 60, true, true, false), sim::Duration{});
    // Presentation-paced: the interval after the last presented frame.
    EXPECT_EQ(p.time_until_frame(now, std::nullopt, interval, 0, true, true, false), sim::Duration{});
    EXPECT_EQ(p.time_until_frame(now, now - 10ms, interval, 0, true, true, false), ns(6'666'667));
    EXPECT_EQ(p.time_until_frame(now, now - 20ms, interval, 0, true, true, false), sim::Duration{});
}

// Frames at twice the target interval, one after another.
struct SlowFrames {
    os::ManualClock clock;
    FrameTimeController c;
    const sim::Duration target = ns(16'666'667);
    const sim::Duration frame = ns(33'333'334);
    FrameSource source = FrameSource::Live;

    // Runs frames until one whole second has been judged; answers the verdict.
    std::uint8_t second(float reach = 100.0f) {
        for (;;) {
            clock.advance(std::chrono::nanoseconds(33'333'334));
            c.clamp_view_distance(clock.now_monotonic(), 128.0f, reach, 0.05f);
            const bool open = c.previous_frame.has_value();
            const std::uint8_t v = c.observe_frame(clock.now_monotonic(), frame, target, true, true, source);
            if (open && c.elapsed_sum == sim::Duration{}) return v;
        }
    }
};

TEST(FrameTimeController, SlowSecondsLowerQualityThenDensityThenViewDistance) {
    SlowFrames s;
    s.c.observe_frame(s.clock.now_monotonic(), s.frame, s.target, true, true, FrameSource::Live);
    // sqrt(0.5) is below 0.8, so each slow second takes the factor 0.8.
    const float quality[] = {0.8f, 0.64f, 0.512f, 0.5f};
    const float density[] = {0.64f, 0.4096f, 0.262144f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        s.second();
        EXPECT_FLOAT_EQ(s.c.quality, quality[i]) << i;
        EXPECT_FLOAT_EQ(s.c.density, density[i]) << i;
        EXPECT_FLOAT_EQ(s.c.limiter.value, 128.0f) << i;
    }
    // Only now does the view distance give way: 128 x 0.8, then the floor
    // of reach + near.
    s.second();
    EXPECT_FLOAT_EQ(s.c.limiter.value, 102.4f);
    EXPECT_FLOAT_EQ(s.c.quality, 0.5f);
    s.second();
    EXPECT_FLOAT_EQ(s.c.limiter.value, 100.05f);
    // The view distance glides there by 20 % per second.
    EXPECT_LT(s.c.clamp_view_distance(s.clock.now_monotonic(), 128.0f, 100.0f, 0.05f), 128.0f * 0.8f * 1.01f);
}

TEST(FrameTimeController, CannotKeepUpAfterMoreThanNineSlowSecondsAtTheFloor) {
    SlowFrames s;
    s.c.quality = 0.5f;
    s.c.density = 0.0f;
    s.c.observe_frame(s.clock.now_monotonic(), s.frame, s.target, true, true, FrameSource::Live);
    // Nothing left to lower when the view distance is already at its floor.
    int floor_seconds = 0;
    std::uint8_t verdict = 0;
    while (verdict != 2 && floor_seconds < 20) {
        const bool floor_window = s.c.exhausted;
        verdict = s.second(127.95f);
        if (floor_window) ++floor_seconds;
        if (floor_seconds == 9) {
            EXPECT_EQ(verdict, 1);
        }
    }
    EXPECT_EQ(verdict, 2);
    EXPECT_EQ(floor_seconds, 10);
}

// A replay's slow seconds trade quality, density and view distance for time
// as a live session's do, but at the floors they never give the verdict that
// ends a session: a replay plays slower instead.
TEST(FrameTimeController, AReplaysSlowSecondsLowerThePictureButNeverEndIt) {
    SlowFrames s;
    s.source = FrameSource::Replay;
    s.c.observe_frame(s.clock.now_monotonic(), s.frame, s.target, true, true, s.source);
    int floor_seconds = 0;
    for (int second = 0; second < 40; ++second) {
        floor_seconds += s.c.exhausted ? 1 : 0;
        EXPECT_EQ(s.second(127.95f), 0) << second;
    }
    EXPECT_GT(floor_seconds, 20);
    EXPECT_FLOAT_EQ(s.c.quality, 0.5f);
    EXPECT_FLOAT_EQ(s.c.density, 0.0f);
}

TEST(FrameTimeController, FastSecondsGiveQualityBack) {
    os::ManualClock clock;
    FrameTimeController c;
    c.quality = 0.6f;
    c.density = 0.5f;
    const sim::Duration target = ns(16'666'667);
    c.observe_frame(clock.now_monotonic(), ns(1'000'000), target, true, true, FrameSource::Live);
    for (int frame = 0; frame < 5 * 60 + 1; ++frame) {
        clock.advance(std::chrono::nanoseconds(16'666'667));
        c.observe_frame(clock.now_monotonic(), ns(1'000'000), target, true, true, FrameSource::Live);
    }
    EXPECT_FLOAT_EQ(c.quality, 0.6f * 1.04f);
    EXPECT_FLOAT_EQ(c.density, 0.625f);
    // A frame that does not count starts a new measurement, keeping quality.
    EXPECT_EQ(c.observe_frame(clock.now_monotonic(), ns(1), target, false, true, FrameSource::Live), 0);
    EXPECT_EQ(c.previous_frame, std::nullopt);
    EXPECT_FLOAT_EQ(c.quality, 0.6f * 1.04f);
}

// Frames of one interval and cost until the controller judges a second.
std::uint8_t judge_one_second(os::ManualClock& clock, FrameTimeController& c, sim::Duration interval,
                              sim::Duration cost, bool presented = true) {
    const sim::Duration target = ns(16'666'667);
    if (!c.previous_frame) c.observe_frame(clock.now_monotonic(), cost, target, true, presented, FrameSource::Live);
    for (int frame = 0; frame < 1000; ++frame) {
        clock.advance(std::chrono::nanoseconds(static_cast<std::int64_t>(interval.total_nanos())));
        const std::uint8_t v =
            c.observe_frame(clock.now_monotonic(), cost, target, true, presented, FrameSource::Live);
        if (c.elapsed_sum == sim::Duration{}) return v;
    }
    ADD_FAILURE() << "no second was judged";
    return 255;
}

TEST(FrameTimeController, EachSecondIsJudgedByItsMeanFrameTime) {
    // Target 1/60 s. A slow second (mean over 1.12 x target) scales quality by
    // sqrt(target / mean), kept within [0.8, 0.98], and density by its square.
    struct Row {
        const char* what;
        std::uint64_t interval_ns;
        std::uint64_t cost_ns;
        bool presented;
        float quality;
        float density;
    };
    const Row rows[] = {
        {"1.2 x target", 20'000'000, 1'000'000, true, 0.9128709f, 0.8333333f},
        {"cost above the interval counts", 16'666'667, 25'000'000, true, 0.8164966f, 0.6666667f},
        {"just under the slow bound", 18'600'000, 1'000'000, true, 1.0f, 1.0f},
        {"nothing presented", 16'666'667, 1'000'000, false, 0.8f, 0.64f},
        {"twice the target takes the 0.8 floor", 33'333'334, 1'000'000, true, 0.8f, 0.64f},
    };
    for (const Row& r : rows) {
        os::ManualClock clock;
        FrameTimeController c;
        judge_one_second(clock, c, ns(r.interval_ns), ns(r.cost_ns), r.presented);
        EXPECT_NEAR(c.quality, r.quality, 1e-5f) << r.what;
        EXPECT_NEAR(c.density, r.density, 1e-5f) << r.what;
    }
}

TEST(FrameTimeController, APauseRestartsTheWindowOnce) {
    os::ManualClock clock;
    FrameTimeController c;
    const sim::Duration target = ns(16'666'667);
    c.observe_frame(clock.now_monotonic(), ns(1'000'000), target, true, true, FrameSource::Live);
    // Two seconds without a frame (a dragged window) restart the measurement.
    clock.advance(2s);
    EXPECT_EQ(c.observe_frame(clock.now_monotonic(), ns(1'000'000), target, true, true, FrameSource::Live), 0);
    EXPECT_FLOAT_EQ(c.quality, 1.0f);
    EXPECT_TRUE(c.measuring);
    EXPECT_EQ(c.elapsed_sum, sim::Duration{});
    // A second gap while the restarted window is open is one slow second.
    clock.advance(2s);
    c.observe_frame(clock.now_monotonic(), ns(1'000'000), target, true, true, FrameSource::Live);
    EXPECT_FLOAT_EQ(c.quality, 0.8f);
    // A gap whose frame itself was slow to draw counts at once.
    FrameTimeController d;
    d.observe_frame(clock.now_monotonic(), ns(1'000'000), target, true, true, FrameSource::Live);
    clock.advance(2s);
    d.observe_frame(clock.now_monotonic(), ns(20'000'000), target, true, true, FrameSource::Live);
    EXPECT_FLOAT_EQ(d.quality, 0.8f);
}

TEST(FrameTimeController, OnlyFiveFastSecondsInARowGiveBack) {
    os::ManualClock clock;
    FrameTimeController c;
    c.quality = 0.6f;
    c.density = 0.5f;
    const sim::Duration fast = ns(16'666'667);
    const sim::Duration middling = ns(18'000'000);  // 1.08 x target: neither slow nor fast
    for (int i = 0; i < 4; ++i) judge_one_second(clock, c, fast, ns(1'000'000));
    judge_one_second(clock, c, middling, ns(1'000'000));
    for (int i = 0; i < 4; ++i) judge_one_second(clock, c, fast, ns(1'000'000));
    EXPECT_FLOAT_EQ(c.quality, 0.6f);
    EXPECT_FLOAT_EQ(c.density, 0.5f);
    judge_one_second(clock, c, fast, ns(1'000'000));
    EXPECT_FLOAT_EQ(c.quality, 0.624f);
    EXPECT_FLOAT_EQ(c.density, 0.625f);
}

TEST(FrameTimeController, AHeldDownViewDistanceComesBackBeforeQuality) {
    os::ManualClock clock;
    FrameTimeController c;
    c.quality = 0.5f;
    c.density = 0.0f;
    c.clamp_view_distance(clock.now_monotonic(), 128.0f, 100.0f, 0.05f);
    c.limiter.value = 110.0f;
    for (int i = 0; i < 5; ++i) judge_one_second(clock, c, ns(16'666'667), ns(1'000'000));
    EXPECT_FLOAT_EQ(c.limiter.value, 114.4f);
    EXPECT_FLOAT_EQ(c.quality, 0.5f);
    EXPECT_FLOAT_EQ(c.density, 0.0f);
}

// A new view is shown once the chunks within the readiness radius (16
// cells) cover it. A limit learned above that radius stays across the
// change, so the new view is drawn at once with it rather than at the full
// request of 128; one held at or below the radius rises just past it; a
// controller that never limited follows the request.
TEST(FrameTimeController, ANewViewKeepsALearnedLimitAboveTheReadinessRadiusAndRaisesOneBelowIt) {
    struct Row {
        const char* name;
        std::optional<float> learned;
        float low;   // what the next frame draws with, at least
        float high;  // and at most
    };
    for (const Row& row : {Row{"above", 40.0f, 40.0f, 40.0f}, Row{"at", 16.0f, 16.0f, 16.001f},
                           Row{"below", 10.0f, 16.0f, 16.001f}, Row{"none", std::nullopt, 128.0f, 128.0f}}) {
        os::ManualClock clock;
        FrameTimeController c;
        if (row.learned) {
            c.clamp_view_distance(clock.now_monotonic(), 128.0f, 4.0f, 0.05f);
            c.limiter.value = *row.learned;
            c.limiter.smoothed = *row.learned;
        }
        c.raise_view_distance_past(16.0f);
        clock.advance(std::chrono::milliseconds(16));
        const float drawn = c.clamp_view_distance(clock.now_monotonic(), 128.0f, 4.0f, 0.05f);
        EXPECT_GE(drawn, row.low) << row.name;
        EXPECT_LE(drawn, row.high) << row.name;
        if (row.learned && *row.learned <= 16.0f) {
            EXPECT_GT(drawn, 16.0f) << row.name;
        }
    }
}

TEST(ViewDistanceLimiter, GlidesByAFifthPerSecondAndStopsAtTheValue) {
    os::ManualClock clock;
    ViewDistanceLimiter l;
    l.initialised = true;
    l.smoothed = 128.0;
    l.value = 102.4f;
    l.advance(clock.now_monotonic());  // the first call only notes the time
    EXPECT_DOUBLE_EQ(l.smoothed, 128.0);
    clock.advance(500ms);
    l.advance(clock.now_monotonic());
    EXPECT_NEAR(l.smoothed, 114.48668, 1e-4);  // 128 x 0.8^0.5
    clock.advance(1s);
    l.advance(clock.now_monotonic());
    EXPECT_NEAR(l.smoothed, 102.4, 1e-5);  // 91.6 would overshoot
    // Upwards by a fifth per second, stopping at the value.
    l.smoothed = 100.0;
    l.value = 128.0f;
    clock.advance(1s);
    l.advance(clock.now_monotonic());
    EXPECT_NEAR(l.smoothed, 120.0, 1e-9);
    clock.advance(1s);
    l.advance(clock.now_monotonic());
    EXPECT_NEAR(l.smoothed, 128.0, 1e-9);
}

TEST(FrameBudget, Helpers) {
    const sim::CostEstimate none;
    const sim::CostEstimate two_ms{true, 0.0015, 0.0005};
    // min(cap, until - estimate): the cap, the room left, all of it without
    // an estimate, and nothing once the estimate outlasts the room.
    EXPECT_EQ(offer_within(two_ms, ns(5'000'000), ns(20'000'000)), ns(5'000'000));
    EXPECT_EQ(offer_within(two_ms, ns(50'000'000), ns(20'000'000)), ns(18'000'000));
    EXPECT_EQ(offer_within(none, ns(50'000'000), ns(20'000'000)), ns(20'000'000));
    EXPECT_EQ(offer_within(two_ms, ns(50'000'000), ns(1'000'000)), sim::Duration{});
    // 1/144 s - 2 ms - 1 ms; a target above one tick counts as one tick.
    EXPECT_EQ(preparation_time(two_ms, ns(6'944'444), ns(1'000'000)), ns(3'944'444));
    EXPECT_EQ(preparation_time(none, ns(50'000'000), ns(0)), ns(16'666'667));
    EXPECT_EQ(preparation_time(two_ms, ns(6'944'444), ns(9'000'000)), sim::Duration{});
    EXPECT_EQ(idle_work_offer(two_ms, 0.010, ns(16'666'667), ns(0), ns(20'000'000), ns(8'000'000)), ns(6'000'000));
    EXPECT_EQ(idle_work_offer(two_ms, 0.001, ns(16'666'667), ns(0), ns(20'000'000), ns(8'000'000)), ns(1'000'000));
    EXPECT_EQ(idle_work_offer(two_ms, 0.010, ns(16'666'667), ns(0), ns(3'000'000), ns(8'000'000)), ns(1'000'000));
}

// The summary as printed: one line per call.
std::string summary_of(const TimingHistogram& h, std::string_view name) {
    CapturedLines out;
    print_timing_summary(h, name, out);
    return out.lines.size() == 1 ? out.lines[0] : "lines printed: " + std::to_string(out.lines.size());
}

TEST(TimingHistogram, BucketsAndSummaryLine) {
    TimingHistogram h;
    EXPECT_EQ(summary_of(h, "present_interval"),
              "timing present_interval samples=0 mean_ms=0.000 p50_ms=0.000 p95_ms=0.000 max_ms=0.000 "
              "histogram_cap_ms=127.5");
    h.record(ns(200'000));
    h.record(ns(700'000));
    h.record(ns(200'000'000));
    EXPECT_EQ(h.buckets[1], 1u);
    EXPECT_EQ(h.buckets[2], 1u);
    EXPECT_EQ(h.buckets[255], 1u);
    EXPECT_EQ(summary_of(h, "redraw_wall"),
              "timing redraw_wall samples=3 mean_ms=66.967 p50_ms=1.000 p95_ms=127.500 max_ms=200.000 "
              "histogram_cap_ms=127.5");
    // Edges: exactly 0.5 ms is bucket 1, zero is bucket 0, 127 ms is 254.
    TimingHistogram e;
    e.record(ns(500'000));
    e.record(sim::Duration{});
    e.record(ns(127'000'000));
    e.record(ns(127'000'001));
    EXPECT_EQ(e.buckets[1], 1u);
    EXPECT_EQ(e.buckets[0], 1u);
    EXPECT_EQ(e.buckets[254], 1u);
    EXPECT_EQ(e.buckets[255], 1u);
}

}  // namespace
}  // namespace tovek::client::frame_pacing_test
