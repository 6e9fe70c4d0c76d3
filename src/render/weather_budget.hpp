#pragma once
// Time for the weather visuals inside a frame: the window that ends early
// enough for the rest of the frame, each phase's share of it, the split of
// the offered time among local storm clouds, tornadoes and rain, and the
// small budgets that turn time into rain drops and tornado detail. Every
// duration saturates; nothing here fails.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

#include "platform/os/clock.hpp"
#include "sim/clock.hpp"
#include "sim/duration.hpp"

namespace tovek::render {

inline constexpr const char* kInstantOverflowText = "overflow when adding duration to instant";

// a + b on instants, saturating the duration; an instant beyond the clock's
// range is a broken invariant.
os::MonotonicTime add_to_instant(os::MonotonicTime t, sim::Duration d);
sim::Duration between(os::MonotonicTime from, os::MonotonicTime to);

// The end of the frame's weather window: min(start, deadline) plus the room
// left before the deadline after the tail, at most budget + required. A
// tail that reaches past the deadline leaves the room by which it does, at
// most the late allowance and the time to the deadline.
os::MonotonicTime weather_deadline(os::MonotonicTime start, sim::Duration budget, sim::Duration required,
                                   sim::Duration tail, os::MonotonicTime deadline);
// min(funded − reserved, (window end − now) − (required + reserved)).
sim::Duration weather_optional_time(os::MonotonicTime now, os::MonotonicTime window_end, sim::Duration funded,
                                    sim::Duration reserved, sim::Duration required);

// A phase started at `now` with optional time `optional`, the other
// consumers' reservations `others` and the required time still to come:
// min(optional − others, (window end − now) − (others + required)).
sim::Duration phase_share(os::MonotonicTime now, os::MonotonicTime window_end, sim::Duration optional,
                          sim::Duration others, sim::Duration required);

// A value that drops at once but rises only at a window boundary (1 s),
// to the least value of the window that just ended.
struct WindowedMinimum {
    // Nothing held yet: the first value passes straight through.
    double held = std::numeric_limits<double>::infinity();
    double window = 0.0;
    os::MonotonicTime window_start{};
    std::optional<os::MonotonicTime> last;

    double update(os::MonotonicTime now, double x);
};

// Vertex count, index count and further work units of a geometry.
struct GeometrySize {
    std::uint64_t vertices = 0;
    std::uint64_t indices = 0;
    std::uint64_t extra = 0;
    double units() const noexcept { return double(vertices) + double(indices) + double(extra); }
};

struct RainAdmission {
    std::uint64_t admitted = 0;
    std::uint64_t drawable = 0;
};

struct RainBudget {
    sim::CostEstimate drop_cost;
    sim::Duration last_build_time{};
    double drop_limit = 0.0;
    std::uint64_t last_drawn = 0;
    std::uint64_t drop_cap = 0;
    std::uint64_t drawn = 0;
    std::uint64_t second = 0;

    RainAdmission admit(sim::Duration budget) const;
    void record(sim::Duration build_time, std::uint64_t drawn_count, std::uint64_t second_count);
};

struct DetailBudget {
    sim::CostEstimate unit_cost;
    sim::Duration extra_time{};
    double detail_cap = 1.0;
    double chosen = 0.0;
    double built_units = 0.0;

    // The detail fraction in [0, 1] the budget and the device allow.
    double choose_detail(const GeometrySize& smallest, const GeometrySize& full, std::uint64_t buffer_limit,
                         sim::Duration budget);
    sim::Duration predict(const GeometrySize& size) const;
    // The seconds spent beyond the smallest geometry.
    double record(sim::Duration build_time, const GeometrySize& built, const GeometrySize& smallest);
};

// What the weather visuals want at a density fraction f in [0, 1].
struct WeatherDemand {
    std::function<std::uint64_t(double f)> storm_cells;     // local cloud instances
    std::function<GeometrySize(double f)> tornado;          // tornado geometry
    std::uint64_t rain_wanted = 0;
    double cloud_reduction = 0.0;  // the clouds' desired density is 1 − this
};

// The split of the offered weather time among the three consumers.
struct WeatherPlan {
    sim::Duration offered{};
    sim::Duration reserved{};

    sim::CostEstimate cloud_cost;
    std::optional<std::uint64_t> cloud_cap;
    sim::Duration cloud_offered{};
    sim::Duration cloud_reserved{};
    WindowedMinimum cloud_window;
    std::uint64_t cloud_raw = 0;
    std::uint64_t cloud_planned = 0;
    std::uint64_t cloud_previous = 0;

    sim::CostEstimate tornado_cost;
    std::optional<double> tornado_cap;
    sim::Duration tornado_offered{};
    sim::Duration tornado_reserved{};
    WindowedMinimum tornado_window;
    double tornado_raw = 0.0;
    double tornado_planned = 0.0;
    double tornado_previous = 0.0;

    sim::CostEstimate rain_cost;
    sim::Duration rain_offered{};
    sim::Duration rain_reserved{};
    WindowedMinimum rain_window;
    std::uint64_t rain_raw = 0;
    std::uint64_t rain_planned = 0;
    std::uint64_t rain_previous = 0;

    // Returns the time reserved in all.
    sim::Duration update(const WeatherDemand& demand, sim::Duration offered_time, std::uint64_t buffer_limit,
                         os::MonotonicTime now);
};

}  // namespace tovek::render
