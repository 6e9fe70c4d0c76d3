/*
 * Keeps the weather state held for the eye and the geometry helpers that decide where weather lies
 * and whether it may be seen. A WeatherPresentation is built from a weather record and handed to
 * reset, which sizes the per-sound rain gains to match it. The drop capacity, the haze height and
 * the profile lookup then read from that stored presentation. The free functions and the frustum
 * tests hold no state and work in floats relative to a cell.
 */
#include "render/weather/weather_visuals.hpp"

#include <cmath>
#include <numbers>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "sim/wave_regional.hpp"
#include "sim/weather_hash.hpp"
#include "world/world.hpp"

namespace tovek::render {

WeatherPresentation WeatherPresentation::of(defs::Weather weather) {
    WeatherPresentation out;
    // Copy the profiles before the record is moved from below; a tornado shape's profile index
    // relies on this iteration order.
    for (const auto& [id, profile] : weather.tornadoes) {
        (void)id;
        out.profiles.push_back(profile);
    }
    out.weather = std::move(weather);
    return out;
}

void WeatherVisuals::reset(std::optional<WeatherPresentation> next) {
    *this = WeatherVisuals{};
    // Assigning a fresh object also returns rain_reduction, world_bounds and the counters to their
    // defaults, so whoever sets them must do so again after a reset.
    presentation = std::move(next);
    if (!presentation) return;
    if (presentation->weather.rain) drops.reserve(presentation->weather.rain->max_particles);
    rain_audio_targets.assign(presentation->rain_binding.sounds.size(), 0.0f);
    rain_audio_gains.assign(presentation->rain_binding.sounds.size(), 0.0f);
}

void WeatherVisuals::idle_without_weather() noexcept {
    drops.clear();
    tornadoes.clear();
    tornado_ground_colours.clear();
    strike.reset();
    spawn_carry = 0.0f;
    rain_shelter = 0.0f;
    rain_at_eye = 0.0f;
    // The gains are zeroed rather than cleared, so both vectors keep one entry per rain sound.
    std::fill(rain_audio_targets.begin(), rain_audio_targets.end(), 0.0f);
    std::fill(rain_audio_gains.begin(), rain_audio_gains.end(), 0.0f);
    shelter_ready = false;
}

std::uint64_t WeatherVisuals::drop_capacity() const noexcept {
    if (!presentation || !presentation->weather.rain) return 0;
    // With max_particles 1000 and rain_reduction 0.25 this gives 750.
    return core::saturating_cast<std::uint64_t>(
        std::floor(float(presentation->weather.rain->max_particles) * (1.0f - rain_reduction)));
}

void WeatherVisuals::shed_excess_drops() noexcept {
    if (!presentation || !presentation->weather.rain) return;
    const std::uint64_t capacity = drop_capacity();
    if (drops.size() > capacity) drops.erase(drops.begin() + static_cast<std::ptrdiff_t>(capacity), drops.end());
}

const defs::TornadoProfile& WeatherVisuals::profile_of(const sim::TornadoSample& shape) const {
    TOVEK_ASSERT(presentation && shape.profile < presentation->profiles.size(), "admitted tornado");
    return presentation->profiles[shape.profile];
}

float WeatherVisuals::haze_height() const noexcept {
    if (!presentation || !presentation->weather.clouds || !world_bounds) return 1.0f;
    // Subtracting in 128 bits keeps far-apart bounds from overflowing. Clouds at 300 over a world
    // 100 high give 100; clouds at or below the world's height give 1.
    const double world_height =
        core::i128_to_double(core::i128(world_bounds->max[1]) - core::i128(world_bounds->min[1]));
    return static_cast<float>(std::max(1.0, (double(presentation->weather.clouds->height) - world_height) * 0.5));
}

Vec3f relative_to_cell(const world::Position& p, const world::Cell3& cell) noexcept {
    const world::Vec3d r = p.relative_to(cell);
    return {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2])};
}

float encode_srgb(float x) noexcept {
    // Zero and negative inputs take the linear branch, so pow gets no negative base; 0.5 encodes
    // to about 0.735.
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

std::optional<world::Position> storm_centre(const sim::TornadoSample& shape) noexcept {
    const float phi = 2.0f * std::numbers::pi_v<float> * sim::hash_unit(shape.seed + 771u);
    // The funnel's sway at its top: sin(π) in single precision is not zero.
    const float a = shape.sway * std::sin(std::numbers::pi_v<float>);
    const float x = shape.tilt_offset[0] + a * std::sin(0.23f * shape.age_seconds + 3.0f + phi);
    const float z = shape.tilt_offset[1] + a * std::cos(0.17f * shape.age_seconds + 4.0f + phi);
    return shape.base.translate({double(x), double(shape.height), double(z)});
}

bool ViewFrustum::intersects_box(const WeatherModel& model, const Translation& t, const Basis& b) const noexcept {
    const float r = model.radius;
    const Vec3f& c = model.centre;
    Vec3f centre{};
    Vec3f half{};
    for (int i = 0; i < 3; ++i) {
        centre[i] = t[i] + b[0 + i] * c[0] + b[3 + i] * c[1] + b[6 + i] * c[2];
        // The sphere's enclosing cube is carried through the basis, and summing absolute
        // components gives the axis-aligned box around it.
        half[i] = r * (std::fabs(b[0 + i]) + std::fabs(b[3 + i]) + std::fabs(b[6 + i]));
    }
    return intersects_aabb(centre, half);
}

bool ViewFrustum::intersects_aabb(const Vec3f& centre, const Vec3f& half) const noexcept {
    for (const auto& p : planes) {
        const float d = p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2] + p[3];
        const float e = std::fabs(p[0]) * half[0] + std::fabs(p[1]) * half[1] + std::fabs(p[2]) * half[2];
        // The corner farthest along the normal is still outside. For plane (1,0,0,0), centre x -5
        // and half 3, d + e is -2, so the box is rejected.
        if (d + e < 0.0f) return false;
    }
    return true;
}

}  // namespace tovek::render
