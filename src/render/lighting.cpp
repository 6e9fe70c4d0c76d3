#include "render/lighting.hpp"

#include <algorithm>

namespace tovek::render {

namespace {

// The strongest channel, floored so that a black colour stays finite: each
// channel is divided by it, so the tint keeps the hue at full brightness.
float strongest(const Vec3& c) { return std::max({c[0], c[1], c[2], 0.0001f}); }

}  // namespace

Lighting compute_lighting(const SkyLightInput& sky) {
    // Storm dimming takes away up to 85 % of the light.
    const float k = 1.0f - 0.85f * sky.dimming;
    Lighting out;
    out.direction = {0.0f, 1.0f, 0.0f, sky.presence == kNoSkyState ? 0.38f : 0.38f * k};
    out.solar = {1.0f, 1.0f, 1.0f, 0.0f};
    out.lunar = {1.0f, 1.0f, 1.0f, 0.0f};
    if (sky.presence == kNoSkyState || !sky.daylight_present) return out;

    const Vec3& d = sky.sun_direction;
    out.direction = {d[0], d[1], d[2], sky.sun_strength * 0.38f * k};
    // The sun takes on its colour only near the horizon: fully white from
    // 0.3 above the plane, up to 30 % coloured at and below it.
    const float g = 0.3f * std::clamp(1.0f - d[1] / 0.3f, 0.0f, 1.0f);
    // The weight multiplies the channel before the division, in that order.
    const Vec3& sun = sky.sun_colour;
    const float m = strongest(sun);
    out.solar = {(1.0f - g) + g * sun[0] / m, (1.0f - g) + g * sun[1] / m, (1.0f - g) + g * sun[2] / m, 0.0f};
    const Vec3& moon = sky.moon_colour;
    const float n = strongest(moon);
    out.lunar = {0.76f + 0.24f * moon[0] / n, 0.76f + 0.24f * moon[1] / n, 0.76f + 0.24f * moon[2] / n,
                 0.22f * sky.moon_strength * k};
    return out;
}

}  // namespace tovek::render
