// The sun, the moon and the lightning bolt as instance rows, and the sky
// flash. All deterministic: the same strike seed and frame give the same
// bolt on every client.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "render/weather/weather_visuals.hpp"
#include "sim/wave_regional.hpp"
#include "sim/weather_hash.hpp"
#include "sim/weather_sample.hpp"

namespace tovek::render {

namespace {

using V3 = std::array<float, 3>;

V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 scale(const V3& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
float dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(const V3& a) { return std::sqrt(dot(a, a)); }
V3 cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The input must not be zero: the division would leave no finite direction.
V3 normalise(const V3& a) { return scale(a, 1.0f / length(a)); }

// Nine values in the order x image, y image, z image of the model's axes.
Basis basis_of(const V3& x, const V3& y, const V3& z) { return {x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]}; }

// The share of a body's light that passes the clouds between the eye and it.
float cloud_visibility(const WeatherVisuals& v, const sim::WeatherSample& sample, const world::Position& camera,
                       const V3& d) {
    // Follows the ray towards the body up to the height of the deck and turns the cloud cover
    // found there into a share of light. The presentation and world bounds must be present, which
    // daylight_instances checks first. Whenever the point cannot be worked out, the body counts as
    // fully visible.
    const WeatherPresentation& p = *v.presentation;
    if (!p.weather.clouds) return 1.0f;
    for (int axis : {0, 2})
        if (!std::isfinite(camera.offset[axis]) || camera.offset[axis] < 0.0f || camera.offset[axis] >= 1.0f) return 1.0f;
    // The camera's own column at the world's lowest cell, because the deck's height is counted
    // from there.
    const world::Position floor{{camera.cell[0], v.world_bounds->min[1], camera.cell[2]},
                                {camera.offset[0], 0.0f, camera.offset[2]}};
    const auto p0 = floor.translate({0.0, double(p.weather.clouds->height), 0.0});
    if (!p0) return 1.0f;
    // Zero when the camera is above the deck; the cover is then sampled at the camera itself.
    const double rise = std::max(0.0, p0->difference(camera)[1]);
    // The floor of 0.01 limits the walk for a body near the horizon to 100 times the rise.
    const double e = rise / double(std::max(d[1], 0.01f));
    const auto p1 = camera.translate({double(d[0]) * e, double(d[1]) * e, double(d[2]) * e});
    if (!p1) return 1.0f;
    float cover = sim::local_conditions_at(sample, *p1, *v.world_bounds, p.fronts(), p.front_span()).clouds;
    if (sample.regional_present) {
        const auto w = sim::regional_wave({sample.regional, sample.seed, sample.cloud_span}, *p1, *v.world_bounds,
                                          sample.cloud_offset);
        // Cover thins where the wave is low: with a contrast of 1 and a wave of 0, 45% of it
        // remains.
        if (w) cover *= 1.0f - 0.55f * sample.regional.contrast * (1.0f - *w);
    }
    // Half cover lets about 29% of the light through, full cover less than 1%.
    return std::exp(-5.0f * cover * cover);
}

// Also false for NaN, infinity and subnormal values. The radius is a divisor below, so a tiny one
// would make the scale overflow.
bool normal_positive(float r) { return std::isnormal(r) && r > 0.0f; }

}  // namespace

void WeatherVisuals::daylight_instances(const sim::WeatherSample& sample, const world::Position& camera,
                                        TintedBatches& batches) const {
    if (!presentation || !sample.daylight_present || !presentation->celestial || !world_bounds) return;
    TOVEK_ASSERT(presentation->weather.daylight.has_value(), "admitted daylight");
    const defs::Daylight& daylight = *presentation->weather.daylight;
    const V3 sun = sample.daylight.sun;
    struct Body {
        V3 d;
        float intensity;
        float degrees;
        const WeatherModel* model;
    };
    // The moon always stands exactly opposite the sun; the two fades decide which of them is
    // drawn.
    const Body bodies[2] = {
        {sun, sample.daylight.sun_fade, daylight.sun_degrees, &presentation->celestial->first},
        {scale(sun, -1.0f), sample.daylight.moon_fade, daylight.moon_degrees, &presentation->celestial->second},
    };
    for (const Body& body : bodies) {
        const float a = body.intensity * cloud_visibility(*this, sample, camera, body.d);
        if (!(a > 0.0f) || !normal_positive(body.model->radius)) continue;
        // Dividing by the model's radius cancels its own size. At 2 degrees the scaled radius is 2
        // * tan(1 degree), about 0.035, at a distance of 1.
        const float k = 2.0f * std::tan(body.degrees * std::numbers::pi_v<float> / 180.0f * 0.5f) / body.model->radius;
        // Close to straight up or down, the cross product with the y axis would be nearly zero, so
        // z takes over as the reference.
        const V3 reference = std::fabs(body.d[1]) > 0.99f ? V3{0.0f, 0.0f, 1.0f} : V3{0.0f, 1.0f, 0.0f};
        const V3 right = normalise(cross(reference, body.d));
        const V3 up = normalise(cross(body.d, right));
        const V3 ax = scale(right, k), ay = scale(up, k), az = scale(body.d, k);
        const V3& c = body.model->centre;
        const V3 placed_centre = add(add(scale(ax, c[0]), scale(ay, c[1])), scale(az, c[2]));
        // Subtracting the placed centre puts the middle of the model, not its origin, at distance
        // 1 along d. Coordinates are relative to the camera's cell, hence the camera's offset.
        const V3 t = sub(add(camera.offset, body.d), placed_centre);
        push_tinted_rows(batches, body.model->id, t, basis_of(ax, ay, az), {1.0f, 1.0f, 1.0f}, a);
    }
}

void WeatherVisuals::lightning_instances(float sub_tick, const world::Position& camera, float pixel_scale,
                                         TintedBatches& batches) const {
    if (!strike || !presentation || !presentation->weather.storm || !world_bounds) return;
    const LightningStrike& s = *strike;
    const defs::Weather& weather = presentation->weather;
    const defs::Storm& storm = *weather.storm;
    // A strike's energy comes from the server: held to [0, 1] so that a bolt
    // never has more than four branches whatever arrives.
    const float energy = std::isnan(s.energy) ? 0.0f : std::clamp(s.energy, 0.0f, 1.0f);

    // The age is in seconds and sub_tick in sixtieths of one. A strike of energy 0.5 lasts 0.18 +
    // 0.21 = 0.39 seconds.
    const float elapsed = s.age + sub_tick / 60.0f;
    const float duration = 0.18f + 0.42f * energy;
    // Written as a negation so that a NaN age draws nothing.
    if (!(elapsed < duration)) return;
    const float fade = std::max(0.0f, 1.0f - elapsed / duration);

    const V3 base = relative_to_cell(s.position, camera.cell);
    // Widened before subtracting, because the difference of two 64-bit cells may not fit in 64
    // bits.
    const double top_gap = core::i128_to_double(core::i128(world_bounds->max[1]) - core::i128(s.position.cell[1]));
    // At least one cell, so that the segments of a ground bolt keep a length to divide by even
    // when the strike is above the storm's height.
    const float vertical = static_cast<float>(std::max(1.0, double(storm.height) + top_gap - double(s.position.offset[1])));
    const bool cloud = s.kind == StrikeKind::Cloud;
    // Checked here because the channel length and point() read the clouds of a cloud strike
    // without asking again.
    if (cloud && !weather.clouds) return;

    // Hash inputs are kept apart: the channel uses seed + 0 to 169, the branches seed + 211 to 256
    // and the heading seed + 431.
    const float heading = 2.0f * std::numbers::pi_v<float> * sim::hash_unit(s.seed + 431u);
    const V3 h{std::sin(heading), 0.0f, std::cos(heading)};
    float channel = vertical;
    if (cloud) {
        const double wx = core::i128_to_double(core::i128(world_bounds->max[0]) - core::i128(world_bounds->min[0]));
        const double wz = core::i128_to_double(core::i128(world_bounds->max[2]) - core::i128(world_bounds->min[2]));
        const float reach = static_cast<float>(0.65 * std::max(wx, wz));
        // A world 1000 by 800 cells gives a reach of 650; with a cloud span of 500 the channel is
        // 500 long.
        channel = reach < weather.clouds->span ? reach : weather.clouds->span;
    }
    const float shade = reduced_lightning_flashes ? 0.65f : 1.0f;
    const V3 tint{shade, shade, shade};
    const float width = storm.bolt_width * (0.75f * energy + 0.5f);

    // Point i of 0 to 24 along the channel, from the seed alone. Asking for the same i twice gives
    // the same place, which joins neighbouring segments and roots the branches on the channel.
    auto point = [&](std::uint32_t i) -> V3 {
        const float b = float(i) / 24.0f;
        const std::uint32_t u = s.seed + 7u * i;
        const float r0 = sim::hash_unit(u), r1 = sim::hash_unit(u + 1u);
        if (!cloud) {
            // The sine is zero at both ends, which pins the bolt to the strike and to its top.
            // Midway in a channel 100 high it may stray up to 2.9 cells on each axis.
            const float f = std::sin(std::numbers::pi_v<float> * b) * (0.025f * vertical + 0.4f);
            return add(base, {f * (2.0f * r0 - 1.0f), vertical * b, f * (2.0f * r1 - 1.0f)});
        }
        // A cloud bolt is centred on the strike, running half a channel each way along h, with the
        // sideways shift at right angles to it.
        const float t = (b - 0.5f) * channel;
        const float lateral = channel * 0.035f * (2.0f * r0 - 1.0f);
        const float rise = weather.clouds->size[1] * (r1 - 0.5f) * 0.5f;
        return add(add(base, scale(h, t)), {h[2] * lateral, rise, -h[0] * lateral});
    };

    TOVEK_ASSERT(presentation->lightning.has_value(), "admitted lightning");
    const WeatherModel& model = *presentation->lightning;
    // The model's y axis is stretched over the whole way from a to c and centred between them. The
    // ends must differ, since the direction is divided by the length.
    auto segment = [&](const V3& a, const V3& c, float x) {
        const V3 m = scale(add(a, c), 0.5f);
        const V3 ac = sub(c, a);
        const float len = length(ac);
        const V3 g = scale(ac, 1.0f / len);
        // The width has a floor that grows with distance, so a far bolt does not thin away. If it
        // comes out NaN, the plain width is used.
        const float widened = length(sub(m, camera.offset)) * pixel_scale * 1.25f;
        const float xw = std::isnan(widened) ? x : std::max(x, widened);
        // The reference axis must not lie along the segment, or the cross product would vanish.
        const V3 r = std::fabs(g[2]) < 0.9f ? V3{0.0f, 0.0f, 1.0f} : V3{1.0f, 0.0f, 0.0f};
        const V3 side = normalise(cross(r, g));
        const V3 second = cross(side, g);
        // Fading narrows the bolt, while its opacity stays at 1.
        push_tinted_rows(batches, model.id, m, basis_of(scale(side, xw * fade), ac, scale(second, xw * fade)), tint,
                         1.0f);
    };

    for (std::uint32_t i = 0; i < 24; ++i) segment(point(i), point(i + 1), width);
    const std::uint32_t n = static_cast<std::uint32_t>(std::floor(3.0f * energy));
    // The loop includes n, so there is always one branch: an energy of 0.7 gives n = 2 and three
    // branches. They start at points 6, 10, 14 and 18, inside the channel.
    for (std::uint32_t j = 0; j <= n; ++j) {
        const std::uint32_t key = s.seed + 211u + 13u * j;
        const V3 start = point(4 * j + 6);
        // Branches of a ground strike always head down; those of a cloud strike stay nearly level.
        const float y = cloud ? (sim::hash_unit(key + 2u) - 0.5f) * 0.2f : -0.8f;
        const V3 dir = normalise({2.0f * sim::hash_unit(key) - 1.0f, y, 2.0f * sim::hash_unit(key + 1u) - 1.0f});
        V3 previous = start;
        for (std::uint32_t w = 1; w <= 4; ++w) {
            // Steps are measured from the branch's start, not from the previous point, so the x
            // jitter does not add up. In a channel of 100 the fourth point lies 6.4 cells out.
            const V3 next = add(add(start, scale(dir, (0.012f * channel + 0.4f) * float(w))),
                                {0.5f * (sim::hash_unit(key + w + 2u) - 0.5f), 0.0f, 0.0f});
            segment(previous, next, 0.55f * width);
            previous = next;
        }
    }
}

float WeatherVisuals::lightning_flash(float sub_tick) const noexcept {
    if (reduced_lightning_flashes || !strike || !presentation || !presentation->weather.storm) return 0.0f;
    // The flash dies over 0.35 seconds whatever the energy, unlike the bolt, and squaring makes it
    // drop fast: a quarter is left halfway through.
    const float q = std::max(0.0f, 1.0f - (sub_tick / 60.0f + strike->age) / 0.35f);
    const float energy = std::isnan(strike->energy) ? 0.0f : std::clamp(strike->energy, 0.0f, 1.0f);
    const float flash = q * q * energy * presentation->weather.storm->flash;
    // Full shelter still lets 15% of the flash through.
    return flash * (1.0f - 0.85f * rain_shelter);
}

}  // namespace tovek::render
