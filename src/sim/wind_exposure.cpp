#include "sim/wind_exposure.hpp"

#include <cmath>

#include "world/world_ray_query.hpp"

namespace tovek::sim {
namespace {

// The rays share one start: when the open box around it holds every cell
// they can reach, none meets anything and none is walked. Those walked
// share one terrain cursor: they leave from the same cell, so each after
// the first finds the pages around it already looked up.
struct Rays {
    const world::World& world;
    const world::Position& start;
    float length;
    bool all_open;
    world::RayQueryContext context{world};

    bool open_along(const Vec3f& dir) noexcept {
        return all_open || !world.query_clipped_region(start, dir, length, world.bounds, context);
    }
};

bool reach_is_open(const world::World& world, const world::Position& p, float length) noexcept {
    const auto box = world::open_known_box(world, p.cell);
    return box && world::reach_stays_inside(*box, p, length);
}

Vec3f normalised(float x, float y, float z) noexcept {
    const float len = std::sqrt((x * x + y * y) + z * z);
    return {x / len, y / len, z / len};
}

}  // namespace

Vec3f wind_exposure(const Vec3f& wind, float length, const world::World& world, const world::Position& p) noexcept {
    if (!std::isfinite(wind[0]) || !std::isfinite(wind[1]) || !std::isfinite(wind[2])) return {};
    if (!(std::isfinite(length) && length > 0.0f)) return {};
    Rays rays{world, p, length, reach_is_open(world, p, length)};
    float vy = 0.0f;
    if (std::fabs(wind[1]) > 0.0001f) {
        static constexpr Vec3f kUp[5] = {{0.0f, 1.0f, 0.0f},
                                         {0.5449884f, 0.8384437f, 0.0f},
                                         {-0.5449884f, 0.8384437f, 0.0f},
                                         {0.0f, 0.8384437f, 0.5449884f},
                                         {0.0f, 0.8384437f, -0.5449884f}};
        int open = 0;
        for (const Vec3f& d : kUp) open += rays.open_along(d) ? 1 : 0;
        vy = wind[1] * static_cast<float>(open) / 5.0f;
    }
    const float h = std::sqrt(wind[0] * wind[0] + wind[2] * wind[2]);
    if (h < 0.0001f) return {0.0f, vy, 0.0f};
    const float ux = -wind[0] / h, uz = -wind[2] / h;
    int open = 0;
    for (float c : {0.0f, 0.65f}) {
        const Vec3f fan[4] = {normalised(ux + uz, c, uz - ux), normalised(ux + uz / 3.0f, c, uz - ux / 3.0f),
                              normalised(ux - uz / 3.0f, c, ux / 3.0f + uz), normalised(ux - uz, c, ux + uz)};
        for (const Vec3f& d : fan) open += rays.open_along(d) ? 1 : 0;
    }
    return {wind[0] * static_cast<float>(open) / 8.0f, vy, wind[2] * static_cast<float>(open) / 8.0f};
}

}  // namespace tovek::sim
