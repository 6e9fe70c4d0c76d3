/*
 * Answers weather questions about one point by casting rays and looking up surface heights in the
 * voxel world. A closed cell or a point under water ends the sky, shelter and wind queries early
 * with false or zero. The shelter probe builds on the sky test: it asks about the listener's own
 * point first and samples a ring around it only when that fails, while eight rays pointing away
 * from the view measure how near the surroundings are. Nothing is kept between calls.
 */
#include "sim/shelter_queries.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/wind_exposure.hpp"
#include "world/surface_search_height.hpp"

namespace tovek::sim {
namespace {

using V3 = std::array<float, 3>;

bool ray_open(const world::World& world, const world::Position& p, const V3& dir, float length) noexcept {
    return world.cast_ray_hit(p, dir, length).state == world::RayCast::kNoHit;
}

V3 normalised(float x, float y, float z) noexcept {
    const float len = std::sqrt((x * x + y * y) + z * z);
    return {x / len, y / len, z / len};
}

// The world's diagonal, rounded up so that a ray of this length always
// leaves the world.
float diagonal(const world::WorldBounds& b) noexcept {
    // The 128-bit difference holds even the widest 64-bit bounds. Narrowing the root to float may
    // round down, hence the step to the next float above.
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double d = core::i128_to_double(static_cast<core::i128>(b.max[i]) - b.min[i]);
        sum += d * d;
    }
    return std::nextafter(static_cast<float>(std::sqrt(sum)), std::numeric_limits<float>::infinity());
}

}  // namespace

bool weather_closed(const world::World& world, const world::Position& p) noexcept { return world.closed_cell(p.cell); }

bool weather_submerged(const world::World& world, const world::Position& p) noexcept {
    return world.submerging_region(p).has_value();
}

bool column_sky_exposure(const world::World& world, const world::Position& p, const V3& fall) noexcept {
    if (!(std::isfinite(fall[0]) && std::isfinite(fall[1]) && std::isfinite(fall[2]) && fall[1] < -0.001f)) return false;
    if (weather_closed(world, p) || weather_submerged(world, p)) return false;
    if (fall[0] == 0.0f && fall[2] == 0.0f) {
        // Rain falling straight down needs no ray. The surface must be solid and strictly below
        // p's cell, so one in the same cell counts as cover.
        const auto surface = world::surface_height_at(world, p.cell[0], p.cell[2]);
        if (!surface) return true;
        return surface->kind == world::SurfaceHeight::Kind::Solid && surface->cell[1] < p.cell[1];
    }
    const double fx = fall[0], fy = fall[1], fz = fall[2];
    const double len = std::sqrt((fx * fx + fy * fy) + fz * fz);
    // The ray runs against the fall, towards where the rain comes from. The squares are taken in
    // double because large float components would overflow.
    const V3 up{static_cast<float>(-fx / len), static_cast<float>(-fy / len), static_cast<float>(-fz / len)};
    return ray_open(world, p, up, diagonal(world.bounds));
}

RainShelter rain_shelter_probe(const world::World& world, const world::Position& p, const V3& view, const V3& fall,
                               float radius) noexcept {
    if (weather_closed(world, p) || weather_submerged(world, p)) return {0.0f, 0.0f, 1};
    // Kept when the view is no longer than 0.1, too short to give a direction.
    V3 back{1.0f, 0.0f, 0.0f};
    const float view_sq = (view[0] * view[0] + view[1] * view[1]) + view[2] * view[2];
    if (view_sq > 0.01f) {
        const float len = std::sqrt(view_sq);
        back = {-view[0] / len, -view[1] / len, -view[2] / len};
    }
    // Horizontal and at right angles to back. It is not rescaled, so the fan below narrows as the
    // view tilts up or down.
    const V3 side{-back[2], 0.0f, back[0]};
    const bool center = column_sky_exposure(world, p, fall);
    RainShelter out;
    out.queries = 1;
    std::uint32_t sky_count = 0;
    float enclosure = 0.0f;
    for (int i = 0; i < 8; ++i) {
        if (!center) {
            // A ring of points half the radius away: which of them see the sky.
            const float a = (static_cast<float>(i) * 6.2831855f) * 0.125f;
            const float ca = std::cos(a), sa = std::sin(a);
            const float reach = radius / 2.0f;
            const auto point = p.translate({static_cast<double>(ca * reach), 0.0, static_cast<double>(sa * reach)});
            // A point past the end of the cell range drops the whole angle,
            // its enclosure ray included.
            if (!point) continue;
            if (!ray_open(world, p, {ca, 0.0f, sa}, reach)) {
                out.queries += 1;
            } else {
                out.queries += 2;
                if (column_sky_exposure(world, *point, fall)) ++sky_count;
            }
        }
        // s runs through -1, -1/3, 1/3 and 1, and i / 4 is an integer division, so e is 0 for the
        // first four rays and 0.65 for the last four: two rows fanned around back, the second
        // aimed higher.
        const float s = (2.0f * static_cast<float>(i % 4)) / 3.0f - 1.0f;
        const float e = 0.65f * static_cast<float>(i / 4);
        const V3 dir = normalised(back[0] + s * side[0], (back[1] + s * side[1]) + e, back[2] + s * side[2]);
        const world::RayCast cast = world.cast_ray_hit(p, dir, radius);
        float openness = 1.0f;
        if (cast.state != world::RayCast::kNoHit) openness = std::clamp(cast.hit.distance / radius, 0.0f, 1.0f);
        out.queries += 1;
        enclosure += openness * 0.125f;
    }
    out.enclosure = enclosure;
    // The centre is the ninth sample and has failed in this branch, so three open ring points give
    // 3 / 9 and the ring alone never exceeds 8 / 9.
    out.sky = center ? 1.0f : static_cast<float>(sky_count) / 9.0f;
    return out;
}

V3 open_wind_exposure(const V3& wind, float length, const world::World& world, const world::Position& p) noexcept {
    if (weather_closed(world, p) || weather_submerged(world, p)) return {};
    return wind_exposure(wind, length, world, p);
}

}  // namespace tovek::sim
