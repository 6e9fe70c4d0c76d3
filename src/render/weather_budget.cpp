/*
 * Divides the frame time left for weather among clouds, tornadoes and rain, and turns each share
 * into a count or a level of detail by means of measured costs. The free functions find the
 * window's end and the time that is optional within it, saturating at zero when nothing is left.
 * WeatherPlan::update serves clouds, then tornadoes, then rain, and passes on what each does not
 * reserve. RainBudget and DetailBudget close a loop around a build: a decision beforehand, a
 * recorded time afterwards, and a better cost estimate for the next decision.
 */
#include "render/weather_budget.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/assert.hpp"
#include "core/numeric.hpp"

namespace tovek::render {

namespace {

using sim::Duration;
using sim::saturating_add;
using sim::saturating_sub;

constexpr double kU32Max = 4294967295.0;

// The smaller of two values, passing over a NaN operand.
double min_skip_nan(double a, double b) { return std::fmin(a, b); }

// A NaN is passed through so that min_skip_nan can ignore it in choose_detail.
double clamp01(double x) { return std::isnan(x) ? x : std::clamp(x, 0.0, 1.0); }

std::uint64_t to_u64(double x) { return core::saturating_cast<std::uint64_t>(x); }

// The cost's upper bound as whole nanoseconds, at least 1.
core::u128 upper_nanos(const sim::CostEstimate& c) {
    // Callers divide by this value, so it must not be zero.
    const core::u128 n = sim::seconds_to_duration_min1(c).total_nanos();
    return n == 0 ? 1 : n;
}

// Uses the same upper estimate as upper_nanos, so reserving time agrees with counting what fits
// into it.
Duration times(const sim::CostEstimate& c, double count) {
    return Duration::from_seconds(sim::seconds_to_duration_min1(c).as_seconds() * count);
}

Duration divided(Duration d, std::uint64_t n) { return n == 0 ? Duration{} : Duration::from_nanos(d.total_nanos() / n); }

std::uint64_t sat_u64(core::u128 v) { return v > ~std::uint64_t{0} ? ~std::uint64_t{0} : std::uint64_t(v); }

// The fraction of the way from the smallest to the full count that a limit
// allows; 1 when the full count does not grow.
double limit_fraction(double limit, std::uint64_t small, std::uint64_t full) {
    if (full <= small) return 1.0;
    // A limit of 600 between counts 200 and 1000 gives 0.5. A limit below the small count goes
    // negative and clamps to 0.
    return clamp01((std::min(limit, kU32Max) - double(small)) / (double(full) - double(small)));
}

}  // namespace

os::MonotonicTime add_to_instant(os::MonotonicTime t, Duration d) {
    const core::u128 n = d.total_nanos();
    const auto room = std::numeric_limits<os::MonotonicTime::rep>::max() - t.time_since_epoch().count();
    // The check comes before the addition because overflow of the signed count would be undefined.
    TOVEK_ASSERT(n <= core::u128(room), kInstantOverflowText);
    return t + std::chrono::nanoseconds(static_cast<os::MonotonicTime::rep>(n));
}

Duration between(os::MonotonicTime from, os::MonotonicTime to) {
    // Instants in reverse order give zero; casting their negative difference to unsigned would
    // give a huge duration.
    return to > from ? Duration::from_nanos(core::u128((to - from).count())) : Duration{};
}

os::MonotonicTime weather_deadline(os::MonotonicTime start, Duration budget, Duration required, Duration tail,
                                   os::MonotonicTime deadline) {
    const Duration ahead = between(start, deadline);
    // While the tail fits, the weather has what the tail leaves before the
    // deadline. A tail that reaches past the deadline makes the frame late
    // whatever the weather does; shedding all of the weather would leave
    // the rain undrawn (and its cost never learned) on every frame of a
    // renderer that slow. Such a frame's weather may take as long again as
    // the frame is late already, up to the late allowance and within the
    // time left: a frame just late is made only a little later, and the
    // room has no jump where the tail reaches the deadline.
    const Duration room = tail < ahead ? saturating_sub(ahead, tail)
                                       : std::min({saturating_sub(tail, ahead), sim::kLateWork, ahead});
    // With the deadline 10 ms ahead, a tail of 6 ms leaves 4 ms of room and a tail of 12 ms leaves
    // 2 ms, or kLateWork if that is less. A start past the deadline has no room, and the window
    // then ends at the deadline itself.
    return add_to_instant(std::min(start, deadline), std::min(room, saturating_add(budget, required)));
}

Duration weather_optional_time(os::MonotonicTime now, os::MonotonicTime window_end, Duration funded,
                               Duration reserved, Duration required) {
    // Both the funds and the clock must allow the time. With 5 ms funded, 1 reserved, 3 required
    // and 6 left in the window, the smaller of 4 and 2 is granted.
    return std::min(saturating_sub(funded, reserved),
                    saturating_sub(between(now, window_end), saturating_add(required, reserved)));
}

Duration phase_share(os::MonotonicTime now, os::MonotonicTime window_end, Duration optional, Duration others,
                     Duration required) {
    // The time promised to other phases is held back from the optional time and from the window
    // alike, so this phase cannot spend their part.
    return std::min(saturating_sub(optional, others),
                    saturating_sub(between(now, window_end), saturating_add(others, required)));
}

// A lower value takes effect at once, while a rise waits for a window of a second to close. With
// held at 3 and a window opened on 6, further sixes leave the result at 3 until that window
// closes, when it becomes 6. The value that closes a window also opens the next one.
double WindowedMinimum::update(os::MonotonicTime now, double x) {
    held = min_skip_nan(held, x);
    if (!last || now - *last > std::chrono::seconds(1)) {
        // After a gap longer than a window the window that was open has
        // ended: the value rises to its least value (or drops to x). Without
        // this, frames more than a second apart would never let it rise.
        if (last) held = min_skip_nan(window, x);
        window = x;
        window_start = now;
        last = now;
        return held;
    }
    last = now;
    const double m = std::fmin(window, x);
    if (!std::isnan(m)) window = m;
    if (now - window_start >= std::chrono::seconds(1)) {
        held = window;
        window = x;
        window_start = now;
    }
    return held;
}

RainAdmission RainBudget::admit(Duration budget) const {
    RainAdmission a;
    if (budget != Duration{}) {
        // A budget of 1 ms at 2000 ns a drop admits 500 drops, if drop_cap allows. With no cost
        // known the cap alone decides, so a first build can supply a measurement.
        a.admitted = drop_cost.present ? std::min<std::uint64_t>(drop_cap, sat_u64(budget.total_nanos() /
                                                                                    upper_nanos(drop_cost)))
                                       : drop_cap;
    }
    a.drawable = std::min(a.admitted, to_u64(drop_limit));
    return a;
}

void RainBudget::record(Duration build_time, std::uint64_t drawn_count, std::uint64_t second_count) {
    drawn = drawn_count;
    second = second_count;
    // Returning here avoids a division by zero and keeps the learned cost and last_drawn from the
    // last build that drew something.
    if (drawn_count == 0) {
        last_build_time = {};
        return;
    }
    last_build_time = build_time;
    last_drawn = drawn_count;
    drop_cost.observe(build_time.as_seconds() / double(drawn_count));
}

double DetailBudget::choose_detail(const GeometrySize& smallest, const GeometrySize& full,
                                   std::uint64_t buffer_limit, Duration budget) {
    const double g = smallest.units();
    const double u = full.units();
    double h = g;
    if (budget == Duration{}) {
        h = g;
    } else if (unit_cost.present) {
        // With smallest 100 units, full 500, a budget of 2 ms and 10 µs a unit, h becomes 300 and
        // the time fraction 0.5. The floor of 1e-9 prevents division by zero. Without a known cost
        // h stays at the smallest size.
        h = g + budget.as_seconds() / std::max(unit_cost.mean + unit_cost.deviation, 1e-9);
    }
    const double time = g >= u ? 1.0 : clamp01((h - g) / (u - g));
    const double vertex = limit_fraction(double(buffer_limit / 16), smallest.vertices, full.vertices);
    const double index = limit_fraction(double(buffer_limit / 4), smallest.indices, full.indices);
    // The tightest of time, vertices, indices and detail_cap wins, and a NaN among them is passed
    // over.
    chosen = min_skip_nan(min_skip_nan(min_skip_nan(time, vertex), index), detail_cap);
    return chosen;
}

Duration DetailBudget::predict(const GeometrySize& size) const {
    if (!unit_cost.present) return {};
    return times(unit_cost, size.units());
}

double DetailBudget::record(Duration build_time, const GeometrySize& built, const GeometrySize& smallest) {
    const double e = built.units();
    // An empty build says nothing about cost, so the earlier estimate and extra_time stay as they
    // were.
    if (e == 0.0) return 0.0;
    built_units = e;
    unit_cost.observe(build_time.as_seconds() / e);
    // The part of the time spent beyond the smallest geometry: 4 ms for 400 units with a smallest
    // of 100 gives 3 ms.
    const double extra = build_time.as_seconds() * std::max(1.0 - smallest.units() / e, 0.0);
    extra_time = Duration::from_seconds(extra);
    return extra;
}

Duration WeatherPlan::update(const WeatherDemand& demand, Duration offered_time, std::uint64_t limit,
                             os::MonotonicTime now) {
    const GeometrySize t0 = demand.tornado ? demand.tornado(0.0) : GeometrySize{};
    const GeometrySize t1 = demand.tornado ? demand.tornado(1.0) : GeometrySize{};
    const double p = t0.units();
    const double o = t1.units();
    auto cells = [&](double f) { return demand.storm_cells ? demand.storm_cells(f) : 0; };
    const std::uint64_t c0 = cells(0.0);
    const std::uint64_t cd = cells(1.0 - demand.cloud_reduction);
    const std::uint64_t rain = demand.rain_wanted;

    const bool clouds_want = c0 < cd;
    const bool tornado_wants = p < o;
    // Counts the kinds that can use more than their minimum, so that the others take no share of
    // the time.
    const std::uint64_t n = std::uint64_t(clouds_want) + std::uint64_t(rain > 0) + std::uint64_t(tornado_wants);
    offered = offered_time;

    // Clouds.
    cloud_offered = clouds_want ? divided(offered_time, n) : Duration{};
    std::uint64_t desired = std::min<std::uint64_t>({cd, limit / 96, 0xFFFFFFFFull});
    if (cloud_cap) desired = std::min(desired, *cloud_cap);
    // Applied after the limits, so they cannot push the count below the minimum; desired - c0
    // below relies on this to avoid unsigned wrap.
    desired = std::max(desired, c0);
    std::uint64_t extra = 0;
    if (cloud_cost.present && cloud_offered != Duration{}) {
        // Growth is held to twice the previous count: with c0 at 10 and a previous 20, at most 30
        // extra cells are allowed.
        const std::uint64_t doubled = core::saturating_mul<std::uint64_t>(2, std::max(cloud_previous, c0));
        extra = std::min({sat_u64(cloud_offered.total_nanos() / upper_nanos(cloud_cost)), desired - c0,
                          doubled > c0 ? doubled - c0 : 0});
    }
    cloud_raw = extra;
    const std::uint64_t planned = to_u64(cloud_window.update(now, double(extra)));
    const std::uint64_t target = core::saturating_add(c0, planned);
    const std::uint64_t full = cells(1.0);
    double f = full > c0 ? double(target - c0) / double(full - c0) : 1.0;
    // The cell count need not be linear in f, so the first guess may overshoot and is halved until
    // it fits. 1100 halvings are enough to take a double of at most 1 down to zero, where the
    // count is c0.
    for (int i = 0; i < 1100 && cells(f) > target; ++i) f *= 0.5;
    const std::uint64_t at_f = cells(f);
    cloud_planned = at_f > c0 ? at_f - c0 : 0;
    cloud_reserved = std::min(cloud_offered, times(cloud_cost, double(cloud_planned)));

    // Tornadoes.
    const Duration left1 = saturating_sub(offered_time, cloud_reserved);
    // Offered 9 ms with all three wanting some, clouds are offered 3. If they reserve 1, tornadoes
    // are offered half of the remaining 8; if those reserve 2, rain is offered all 6 left.
    const std::uint64_t tn = n - std::uint64_t(clouds_want);
    tornado_offered = tornado_wants && tn > 0 ? divided(left1, tn) : Duration{};
    if (o <= p) {
        tornado_raw = 0.0;
    } else {
        double l = p;
        if (tornado_cost.present)
            l = p + tornado_offered.as_seconds() / sim::seconds_to_duration_min1(tornado_cost).as_seconds();
        // In units, with p 100, a previous 150 and o 500, doubling stops at 300, a fraction of 0.5
        // however much time is offered. An unknown cost leaves l at p and the fraction at 0.
        const double time = clamp01((std::min(l, 2.0 * std::max(tornado_previous, p)) - p) / (o - p));
        const double vertex = limit_fraction(double(limit / 16), t0.vertices, t1.vertices);
        const double index = limit_fraction(double(limit / 4), t0.indices, t1.indices);
        tornado_raw = std::min({time, vertex, index});
        tornado_raw = std::min(tornado_raw, tornado_cap.value_or(1.0));
    }
    tornado_planned = tornado_window.update(now, tornado_raw);
    const GeometrySize planned_size = demand.tornado ? demand.tornado(tornado_planned) : GeometrySize{};
    // The cost of the smallest tornado geometry is not reserved here, just the units beyond it.
    tornado_reserved =
        std::min(tornado_offered, times(tornado_cost, std::max(0.0, planned_size.units() - p)));

    // Rain.
    const Duration left2 = saturating_sub(left1, tornado_reserved);
    const std::uint64_t rn = tn - std::uint64_t(tornado_wants);
    rain_offered = rn > 0 ? divided(left2, rn) : Duration{};
    if (rain_cost.present && rain_offered != Duration{}) {
        // Taking at least 1 as the previous count lets rain restart from zero with up to 2.
        rain_raw = std::min({rain, sat_u64(rain_offered.total_nanos() / upper_nanos(rain_cost)),
                             core::saturating_mul<std::uint64_t>(2, std::max<std::uint64_t>(rain_previous, 1))});
    } else if (!rain_cost.present) {
        // A single unit is planned while the cost is unknown, enough to get a first measurement.
        rain_raw = rain > 0 && rain_offered != Duration{} ? 1 : 0;
    } else {
        rain_raw = 0;
    }
    rain_planned = to_u64(rain_window.update(now, double(rain_raw)));
    if (rain_planned == 0) {
        rain_reserved = {};
    } else {
        // An unmeasured cost cannot be predicted, so the whole offer is set aside.
        rain_reserved = rain_cost.present ? std::min(rain_offered, times(rain_cost, double(rain_planned)))
                                          : rain_offered;
    }
    const Duration left3 = saturating_sub(left2, rain_reserved);
    // Each reservation is no larger than the time left to it, so this difference is the sum of the
    // three.
    reserved = saturating_sub(offered_time, left3);
    return reserved;
}

}  // namespace tovek::render
