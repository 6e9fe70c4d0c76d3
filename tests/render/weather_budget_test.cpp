// The weather's time inside a frame: the window and phase shares, the
// windowed minimum, the rain and detail budgets and the split of the
// offered time, against values worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "render/weather_budget.hpp"

namespace tovek::render::weather_budget_test {
namespace {

using namespace std::chrono_literals;
using sim::Duration;

Duration ms(double v) { return Duration::from_seconds(v / 1000.0); }
const os::MonotonicTime kStart{100s};

TEST(WeatherWindow, APastDeadlineGivesAZeroWindow) {
    const os::MonotonicTime deadline = kStart - 2ms;
    const os::MonotonicTime end = weather_deadline(kStart, ms(5), ms(1), ms(0), deadline);
    EXPECT_EQ(end, deadline);
    EXPECT_EQ(between(kStart, end), Duration{});
    EXPECT_EQ(weather_optional_time(kStart, end, ms(5), ms(0), ms(1)), Duration{});
    EXPECT_EQ(phase_share(kStart, end, ms(5), ms(1), ms(1)), Duration{});
}

TEST(WeatherWindow, WindowAndSharesWorkedByHand) {
    // 10 ms to the deadline, a 3 ms tail: room 7 ms, capped by 4 + 2 ms.
    EXPECT_EQ(weather_deadline(kStart, ms(4), ms(2), ms(3), kStart + 10ms), kStart + 6ms);
    // Room 7 ms below budget + required 12 ms.
    EXPECT_EQ(weather_deadline(kStart, ms(10), ms(2), ms(3), kStart + 10ms), kStart + 7ms);
    // min(4 − 1, (6 − 0) − (2 + 1)) = 3 ms; later in the window the second
    // term wins: at 2 ms, (4) − 3 = 1 ms.
    EXPECT_EQ(weather_optional_time(kStart, kStart + 6ms, ms(4), ms(1), ms(2)), ms(3));
    EXPECT_EQ(phase_share(kStart + 2ms, kStart + 6ms, ms(4), ms(1), ms(2)), ms(1));
}

// The window has no jump: stepping the tail by 0.1 ms from 0 to 20 ms
// (past the 10 ms to the deadline) moves the window's end by at most 0.1 ms
// each step. While the tail fits the window shrinks as it grows, to nothing
// where the tail reaches the deadline; a late frame's weather then takes as
// long again as the frame is late, up to the late allowance, 2 ms.
TEST(WeatherWindow, TheWindowShrinksSteadilyAsTheTailGrowsAndALateFrameKeepsTheLateAllowance) {
    for (const Duration offer : {ms(4), ms(20)}) {
        auto previous = weather_deadline(kStart, offer, ms(2), Duration{}, kStart + 10ms);
        for (std::uint64_t tail_us = 100; tail_us <= 20'000; tail_us += 100) {
            const std::chrono::microseconds tail(tail_us);
            const auto end = weather_deadline(kStart, offer, ms(2), Duration::from_nanos(tail_us * 1000), kStart + 10ms);
            if (tail_us <= 10'000) {
                EXPECT_LE(end, previous) << tail_us;
            }
            EXPECT_LE(end > previous ? end - previous : previous - end, 100us) << tail_us;
            // The weather makes a frame whose tail fits no later than its
            // deadline, and a late one later by no more than it is late
            // already, and at most 2 ms.
            const std::chrono::microseconds late = std::max(tail - 10ms, std::chrono::microseconds{0});
            EXPECT_LE(end + tail, kStart + 10ms + late + std::min<std::chrono::microseconds>(late, 2ms)) << tail_us;
            previous = end;
        }
    }
    // By hand: a 9 ms tail fits and leaves 1 ms, so the weather ends 1 ms
    // after the start and the frame on its deadline (not the 2 ms that would
    // end it 1 ms late); a 9.9 ms tail leaves 0.1 ms and a 10 ms tail
    // nothing.
    EXPECT_EQ(weather_deadline(kStart, ms(4), ms(2), ms(9), kStart + 10ms), kStart + 1ms);
    EXPECT_EQ(weather_deadline(kStart, ms(4), ms(2), ms(9.9), kStart + 10ms), kStart + 100us);
    EXPECT_EQ(weather_deadline(kStart, ms(4), ms(2), ms(10), kStart + 10ms), kStart);
    // An 11 ms tail is 1 ms late: 1 ms more; a 14 ms tail the whole 2 ms,
    // not the whole 10 ms to the deadline.
    EXPECT_EQ(weather_deadline(kStart, ms(4), ms(2), ms(11), kStart + 10ms), kStart + 1ms);
    EXPECT_EQ(weather_deadline(kStart, ms(4), ms(2), ms(14), kStart + 10ms), kStart + 2ms);
    EXPECT_EQ(weather_deadline(kStart, ms(20), ms(2), ms(14), kStart + 10ms), kStart + 2ms);
    // The allowance stays within the time left and the offer.
    EXPECT_EQ(weather_deadline(kStart, ms(4), ms(2), ms(14), kStart + 1ms), kStart + 1ms);
    EXPECT_EQ(weather_deadline(kStart, Duration{}, Duration::from_nanos(500'000), ms(14), kStart + 10ms),
              kStart + 500us);
    // Past the deadline nothing, whatever the tail.
    EXPECT_EQ(weather_deadline(kStart, ms(4), ms(2), ms(14), kStart - 1ms), kStart - 1ms);
}

TEST(WindowedMinimum, DropsAtOnceAndRisesAtWindowBoundaries) {
    WindowedMinimum w;
    EXPECT_EQ(w.update(kStart, 40.0), 40.0);
    EXPECT_EQ(w.update(kStart + 100ms, 10.0), 10.0);
    EXPECT_EQ(w.update(kStart + 600ms, 40.0), 10.0);
    // The first window ends: it held 10, so 10 stays.
    EXPECT_EQ(w.update(kStart + 1000ms, 40.0), 10.0);
    EXPECT_EQ(w.update(kStart + 1500ms, 40.0), 10.0);
    // The next window saw only 40.
    EXPECT_EQ(w.update(kStart + 2000ms, 40.0), 40.0);
    // A gap over a second restarts the window; held still takes the minimum.
    EXPECT_EQ(w.update(kStart + 4000ms, 25.0), 25.0);
}

TEST(WindowedMinimum, FramesMoreThanASecondApartStillLetItRise) {
    // Each gap ends the open window: the value follows that window's least
    // value, one window late, as it does at shorter frame intervals.
    WindowedMinimum w;
    const double x[] = {40.0, 10.0, 50.0, 50.0, 60.0, 5.0};
    const double held[] = {40.0, 10.0, 10.0, 50.0, 50.0, 5.0};
    for (std::size_t i = 0; i < std::size(x); ++i) {
        EXPECT_EQ(w.update(kStart + std::chrono::milliseconds(1500 * i), x[i]), held[i]) << "update " << i;
    }
}

TEST(RainBudget, DropsFromTheBudgetAndTheCap) {
    RainBudget rain;
    rain.drop_cap = 500;
    rain.drop_limit = 300.0;
    EXPECT_EQ(rain.admit(ms(1)).admitted, 500u);  // no estimate: the whole cap
    EXPECT_EQ(rain.admit(ms(1)).drawable, 300u);
    EXPECT_EQ(rain.admit(Duration{}).admitted, 0u);
    rain.record(ms(2), 1000, 3);  // 2 µs a drop
    EXPECT_EQ(rain.last_drawn, 1000u);
    EXPECT_EQ(rain.admit(ms(0.5)).admitted, 250u);
    rain.drop_limit = std::nan("");
    EXPECT_EQ(rain.admit(ms(0.5)).drawable, 0u);
    rain.record(ms(5), 0, 0);
    EXPECT_EQ(rain.last_build_time, Duration{});
    EXPECT_EQ(rain.last_drawn, 1000u);
}

TEST(DetailBudget, FractionFromTimeDeviceAndCap) {
    DetailBudget d;
    const GeometrySize small{100, 300, 0};
    const GeometrySize full{1100, 3300, 0};
    const std::uint64_t big = std::uint64_t(1) << 30;
    EXPECT_EQ(d.choose_detail(small, full, big, Duration{}), 0.0);  // zero budget
    EXPECT_EQ(d.choose_detail(small, full, big, ms(1)), 0.0);       // no cost yet
    d.unit_cost.observe(1e-6);                                       // 1 µs a unit
    // 2 ms affords 2,000 units of the 4,000 beyond the smallest.
    EXPECT_NEAR(d.choose_detail(small, full, big, ms(2)), 0.5, 1e-9);
    // 10 ms affords more than the full size: the device and the cap decide.
    EXPECT_EQ(d.choose_detail(small, full, big, ms(10)), 1.0);
    // 16,000 bytes hold 1,000 vertices: 900 of the 1,000 more.
    EXPECT_NEAR(d.choose_detail(small, full, 16000, ms(10)), 0.9, 1e-9);
    d.detail_cap = 0.25;
    EXPECT_EQ(d.choose_detail(small, full, big, ms(10)), 0.25);
    d.detail_cap = 1.0;
    EXPECT_EQ(d.choose_detail(full, small, 16, Duration{}), 1.0);  // nothing grows
    // Smallest built: no extra time; twice the units: half the time extra.
    EXPECT_EQ(d.record(ms(1), small, small), 0.0);
    EXPECT_NEAR(d.record(ms(4), {200, 600, 0}, small), 0.002, 1e-12);
    EXPECT_EQ(d.predict({0, 0, 0}), Duration{});
}

WeatherDemand demand(std::uint64_t c0, std::uint64_t c1, GeometrySize t0, GeometrySize t1, std::uint64_t rain) {
    WeatherDemand d;
    d.storm_cells = [=](double f) { return c0 + std::uint64_t(std::floor(f * double(c1 - c0))); };
    d.tornado = [=](double f) {
        auto lerp = [f](std::uint64_t a, std::uint64_t b) { return a + std::uint64_t(std::floor(f * double(b - a))); };
        return GeometrySize{lerp(t0.vertices, t1.vertices), lerp(t0.indices, t1.indices), lerp(t0.extra, t1.extra)};
    };
    d.rain_wanted = rain;
    return d;
}

TEST(WeatherPlan, NobodyWantingMoreReservesNothing) {
    WeatherPlan p;
    EXPECT_EQ(p.update(demand(4, 4, {10, 10, 0}, {10, 10, 0}, 0), ms(3), 1 << 20, kStart), Duration{});
    EXPECT_EQ(p.cloud_offered, Duration{});
    EXPECT_EQ(p.tornado_offered, Duration{});
    EXPECT_EQ(p.rain_offered, Duration{});
}

TEST(WeatherPlan, FirstFramesLearnAndTheBufferLimitsTheTornado) {
    WeatherPlan p;
    p.tornado_cost.observe(1e-9);
    p.tornado_previous = 1e9;
    // Clouds without a cost sample: only the minimum, nothing reserved.
    // Rain without one: exactly one instance and its whole share.
    // The tornado: 1,600 bytes hold 100 of 200 vertices.
    const Duration reserved = p.update(demand(2, 10, {0, 0, 0}, {200, 0, 0}, 50), ms(3), 1600, kStart);
    EXPECT_EQ(p.cloud_offered, ms(1));
    EXPECT_EQ(p.cloud_raw, 0u);
    EXPECT_EQ(p.cloud_planned, 0u);
    EXPECT_EQ(p.cloud_reserved, Duration{});
    EXPECT_EQ(p.tornado_offered, ms(1.5));
    EXPECT_DOUBLE_EQ(p.tornado_raw, 0.5);
    EXPECT_DOUBLE_EQ(p.tornado_planned, 0.5);
    EXPECT_EQ(p.rain_raw, 1u);
    EXPECT_EQ(p.rain_planned, 1u);
    EXPECT_EQ(p.rain_reserved, p.rain_offered);
    EXPECT_EQ(reserved, sim::saturating_add(p.tornado_reserved, p.rain_reserved));
}

// Every cost 1 µs a unit, 3 ms offered to three consumers. Rain halves the
// clouds' density: 7 of 12 cells, 5 above the minimum of 2. Only what lies
// above each minimum is charged, and what the clouds reserve comes off
// the tornado's share, what the tornado reserves off the rain's.
TEST(WeatherPlan, TheCloudsReserveOnlyAboveTheirMinimumAndTheRestShareWhatIsLeft) {
    const auto ns = [](std::uint64_t n) { return Duration::from_nanos(n); };
    WeatherPlan p;
    p.cloud_cost.observe(1e-6);
    p.tornado_cost.observe(1e-6);
    p.rain_cost.observe(1e-6);
    p.cloud_previous = 1000;
    p.tornado_previous = 1e9;
    p.rain_previous = 1000;
    WeatherDemand d = demand(2, 12, {10, 0, 0}, {1010, 0, 0}, 100);
    d.cloud_reduction = 0.5;
    const Duration reserved = p.update(d, ms(3), std::uint64_t{1} << 30, kStart);
    EXPECT_EQ(p.cloud_offered, ns(1'000'000));
    EXPECT_EQ(p.cloud_raw, 5u);
    EXPECT_EQ(p.cloud_planned, 5u);
    EXPECT_EQ(p.cloud_reserved, ns(5'000));  // not the 7 cells drawn
    EXPECT_EQ(p.tornado_offered, ns(1'497'500));  // (3 ms - 5 µs) / 2
    EXPECT_DOUBLE_EQ(p.tornado_planned, 1.0);
    EXPECT_EQ(p.tornado_reserved, ns(1'000'000));  // the 1,000 elements above the 10 of the minimum
    EXPECT_EQ(p.rain_offered, ns(1'995'000));
    EXPECT_EQ(p.rain_planned, 100u);
    EXPECT_EQ(p.rain_reserved, ns(100'000));
    EXPECT_EQ(reserved, ns(1'105'000));
}

}  // namespace
}  // namespace tovek::render::weather_budget_test
