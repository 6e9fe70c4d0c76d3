/*
 * Places client ticks on the server timeline held in a ServerClock, then maps the result back to
 * 32-bit server tick numbers. Snapshot times trail the computed server time by six ticks, while
 * weather times may run up to six ticks past the newest snapshot. Both go through the same
 * limiting step, and nothing here changes the clock.
 */
#include "net/session/server_clock.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"

namespace tovek::net {

namespace {

constexpr double lead_ticks = 6.0;

double elapsed(const ServerClock& c, std::uint64_t tick) noexcept {
    return tick > c.anchor ? static_cast<double>(tick - c.anchor) : 0.0;
}

double clamp01(double x) noexcept { return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0); }

// The server time s, limited to [0, newest + 6].
double ahead(const ServerClock& c, double s) noexcept {
    // With 0.0 as the first argument, std::max turns a NaN into 0; swapped, a NaN would end at the
    // upper limit.
    return std::min(static_cast<double>(c.newest) + lead_ticks, std::max(0.0, s));
}

std::uint32_t tick_at(const ServerClock& c, double s) noexcept {
    const std::int64_t whole = core::saturating_cast<std::int64_t>(std::trunc(s));
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(c.base) + static_cast<std::uint64_t>(whole) -
                                      c.newest);
}

}  // namespace

double snapshot_render_time(const ServerClock& c, std::uint64_t tick, double x) noexcept {
    const double s = (elapsed(c, tick) + clamp01(x)) * c.rate + c.offset;
    return std::min(static_cast<double>(c.newest), std::max(0.0, ahead(c, s) - lead_ticks));
}

std::uint32_t view_tick(const ServerClock& c, std::uint64_t tick) noexcept {
    if (!c.set) return 0;
    const double render = snapshot_render_time(c, tick, 0.0);
    const auto whole = static_cast<std::uint64_t>(std::max(0.0, render));
    // With base 100, newest 40 and a render time of 37.5, whole is 37, the unsigned difference
    // wraps to -3 and the result is 97.
    return c.base + static_cast<std::uint32_t>(whole - c.newest);
}

std::optional<std::uint32_t> weather_tick(const ServerClock& c, std::uint64_t tick) noexcept {
    if (!c.set) return std::nullopt;
    return tick_at(c, ahead(c, elapsed(c, tick) * c.rate + c.offset));
}

std::optional<WeatherTime> weather_time(const ServerClock& c, std::uint64_t tick, double x) noexcept {
    if (!c.set) return std::nullopt;
    const double s = ahead(c, (elapsed(c, tick) + clamp01(x)) * c.rate + c.offset);
    return WeatherTime{tick_at(c, s), static_cast<float>(s - std::trunc(s))};
}

}  // namespace tovek::net
