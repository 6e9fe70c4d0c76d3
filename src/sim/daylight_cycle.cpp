/*
 * Derives the time of day from the weather state and tints a weather sample with it. daylight_at
 * turns ticks into an hour, the hour into a sun direction, and the sun's height into light and
 * fade factors. apply_daylight calls it, blends the sample's sky and horizon, and stores the
 * result in the sample.
 */
#include "sim/daylight_cycle.hpp"

#include <algorithm>
#include <cmath>

#include "sim/weather_hash.hpp"
#include "sim/weather_sample.hpp"

namespace tovek::sim {
namespace {

// How much of the day's light the sun's elevation gives.
float day_amount(float elevation) noexcept { return smoothstep01((0.12f + elevation) / 0.42000002f); }

Rgb linear_rgb(const defs::Colour& c) noexcept { return {srgb_to_linear(c[0]), srgb_to_linear(c[1]), srgb_to_linear(c[2])}; }

}  // namespace

DaylightSample daylight_at(const defs::Daylight& daylight, const WeatherState& state, std::uint32_t tick,
                           float fraction) noexcept {
    // The cycle is counted in ticks at 60 per second, so 1200 s is 72,000. A cycle that rounds to
    // 0 leaves the hour fixed at start_hour.
    const double cycle_d = std::clamp(std::round(static_cast<double>(daylight.cycle_seconds) * 60.0), 0.0, 4294967295.0);
    const std::uint32_t cycle = core::saturating_cast<std::uint32_t>(cycle_d);
    double d = 0.0;
    if (cycle > 0) {
        const std::int32_t since = ticks_since(tick, state.start);
        // A start later than the tick counts as no time passed.
        const std::uint64_t n = static_cast<std::uint64_t>(std::max<std::int32_t>(0, since)) + state.daylight_ticks;
        const std::uint64_t m = n % cycle;
        // With a cycle of 72,000 and m at 18,000, d is 6 hours; a start_hour of 8 then gives 14.
        d = (static_cast<double>(clamp01(fraction)) + static_cast<double>(m)) / static_cast<double>(cycle) * 24.0;
    }
    DaylightSample out;
    out.hour = static_cast<float>(std::fmod(static_cast<double>(daylight.start_hour) + d, 24.0));
    // Hour 6 gives angle 0 and the sun on the horizon; at 12 its height peaks at the sine of the
    // inclination.
    const float angle = ((out.hour - 6.0f) * 6.2831855f) / 24.0f;
    const float incl = daylight.inclination_degrees * 0.017453292f;
    const float sa = std::sin(angle);
    out.sun = {std::cos(angle), sa * std::sin(incl), sa * std::cos(incl)};
    const float day = day_amount(out.sun[1]);
    out.light = daylight.night_light + day * (1.0f - daylight.night_light);
    out.visibility = daylight.night_visibility + day * (1.0f - daylight.night_visibility);
    // The two ramps overlap between heights -0.02 and 0.02, where sun and moon are both partly
    // visible.
    out.sun_fade = smoothstep01((out.sun[1] + 0.02f) / 0.099999994f);
    out.moon_fade = smoothstep01((0.02f - out.sun[1]) / 0.099999994f);
    return out;
}

void apply_daylight(WeatherSample& sample, const defs::Daylight& daylight, const WeatherState& state,
                    std::uint32_t tick, float fraction) noexcept {
    const DaylightSample dl = daylight_at(daylight, state, tick, fraction);
    const float y = dl.sun[1];
    const float c = sample.clouds;
    const Rgb night_sky = linear_rgb(daylight.night_sky);
    const Rgb night_horizon = linear_rgb(daylight.night_horizon);
    const Rgb twilight = linear_rgb(daylight.twilight);
    const float day = day_amount(y);
    // Twilight peaks with the sun on the horizon and ends at height 0.24 either way. With c = 0.5
    // and y = 0, twi is 0.6 and t is 0.39.
    const float twi = (1.0f - 0.8f * c) * std::max(0.0f, 1.0f - std::fabs(y) / 0.24f);
    const float t = 0.65f * twi;
    Rgb h = sample.horizon;
    if (day < 1.0f) {
        for (int i = 0; i < 3; ++i) {
            sample.sky[i] = night_sky[i] + day * (sample.sky[i] - night_sky[i]);
            h[i] = night_horizon[i] + day * (sample.horizon[i] - night_horizon[i]);
        }
    }
    if (t < 1.0f) {
        for (int i = 0; i < 3; ++i) sample.horizon[i] = h[i] + t * (twilight[i] - h[i]);
    } else {
        sample.horizon = twilight;
    }
    // Multiplied into the existing light, so applying this twice to one sample darkens it twice.
    sample.light *= dl.light;
    sample.daylight_present = true;
    sample.daylight = dl;
}

}  // namespace tovek::sim
