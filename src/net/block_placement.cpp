/*
 * Decides whether a block can be placed in a cell and, if so, which yaw and pitch make the
 * player's ray pick that cell. The check first refuses targets that are out of bounds, filled,
 * blocked by water, pending or overlapped by the body, then aims at sample points on the faces the
 * target shares with its supports. An aim counts once a cast through the voxel grid hits a usable
 * cell whose face normal leads back to the target. Positions are an integer cell plus a float
 * offset, so cells are subtracted exactly before anything becomes a double.
 */
#include "net/block_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/assert.hpp"

namespace tovek::net {
namespace {

using world::Cell3;
using world::Position;

// a - b exactly, then to double (the difference of two i64 may not fit i64).
double exact_difference(std::int64_t a, std::int64_t b) noexcept {
    return static_cast<double>(static_cast<__int128>(a) - static_cast<__int128>(b));
}

bool is_pending(std::span<const Cell3> pending, const Cell3& cell) noexcept {
    return std::find(pending.begin(), pending.end(), cell) != pending.end();
}

struct Occupancy {
    bool occupied = false;
    bool usable = false;
};

// Solid page voxels in known columns carry a block; unknown terrain and
// columns whose water is not known yet stop the ray but carry nothing.
Occupancy occupancy(const world::World& world, world::TerrainCursor& cursor, const Cell3& cell,
                    std::span<const Cell3> pending) noexcept {
    // The walk is clipped to the bounds it is given, which are the world's.
    const auto r = world.relative(cell);
    TOVEK_ASSERT(r.has_value(), "ray clipped to world bounds");
    bool solid = false;
    bool solid_page = false;
    if (const world::TerrainPage* page = cursor.page_at(*r)) {
        solid_page = page->solid_at((*r)[0], (*r)[1], (*r)[2]);
        solid = solid_page;
    } else if (!cursor.known()) {
        // No page in a known place is open space; no page in an unknown place stops the ray as if
        // it were solid.
        solid = true;
    }
    const bool column_unknown = world.water_column_unknown((*r)[0], (*r)[2]);
    const bool own = is_pending(pending, cell);
    // A pending cell can carry a block even where the column's water is unknown.
    if (solid || column_unknown || own) return {true, own || (solid_page && !column_unknown)};
    return {};
}

bool inside(const Cell3& c, const Cell3& min, const Cell3& max) noexcept {
    for (int a = 0; a < 3; ++a) {
        if (c[a] < min[a] || c[a] >= max[a]) return false;
    }
    return true;
}

}  // namespace

std::optional<PlacementRayHit> cast_placement_ray(const Position& origin, const std::array<float, 3>& direction,
                                                  float max_distance, const Cell3& min, const Cell3& max,
                                                  const world::World& world, std::span<const Cell3> pending) {
    if (!std::isfinite(max_distance) || max_distance < 0.0f) return std::nullopt;
    for (float d : direction) {
        if (!std::isfinite(d)) return std::nullopt;
    }
    const float inv_f = 1.0f / std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                         direction[2] * direction[2]);
    // A zero direction gives an infinite inverse and an overflowing length gives zero; both are
    // refused here, before they can spoil the divisions below.
    if (!(inv_f > 0.0f) || !std::isfinite(inv_f)) return std::nullopt;
    std::array<double, 3> u{};
    for (int a = 0; a < 3; ++a) u[a] = static_cast<double>(direction[a] * inv_f);

    const auto measure = [&](std::int64_t bound, int a) {
        return exact_difference(bound, origin.cell[a]) - static_cast<double>(origin.offset[a]);
    };
    double t_enter = 0.0;
    double t_exit = static_cast<double>(max_distance);
    std::array<std::int32_t, 3> entry_normal{};
    // Each axis narrows the stretch of the ray that lies inside the box. From x = 0 with u = 1 and
    // bounds 10 to 20, t_enter becomes 10, t_exit at most 20, and the entry normal is -1 in x. A
    // ray that starts inside keeps t_enter at 0.
    for (int a = 0; a < 3; ++a) {
        if (u[a] == 0.0) {
            if (origin.cell[a] < min[a] || origin.cell[a] >= max[a]) return std::nullopt;
        } else {
            const double t1 = measure(min[a], a) / u[a];
            const double t2 = measure(max[a], a) / u[a];
            const double near = std::min(t1, t2);
            const double far = std::max(t1, t2);
            if (near > t_enter) {
                t_enter = near;
                entry_normal = {};
                entry_normal[a] = u[a] <= 0.0 ? 1 : -1;
            }
            t_exit = std::min(t_exit, far);
        }
        if (t_enter > t_exit) return std::nullopt;
    }
    const auto entry = origin.translate({u[0] * t_enter, u[1] * t_enter, u[2] * t_enter});
    if (!entry) return std::nullopt;

    constexpr double kInf = std::numeric_limits<double>::infinity();
    Cell3 current = entry->cell;
    std::array<std::int64_t, 3> step{};
    std::array<double, 3> t_next{kInf, kInf, kInf};
    std::array<double, 3> t_delta{kInf, kInf, kInf};
    for (int a = 0; a < 3; ++a) {
        if (u[a] == 0.0) continue;
        // A ray moving down from an exact boundary is about to enter the cell below: from cell 5
        // with offset 0 the walk starts in cell 4, since cell 5 is merely touched.
        if (u[a] < 0.0 && entry->offset[a] == 0.0f) {
            if (current[a] == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
            --current[a];
        }
        // Rounding can put the computed entry point just outside the box; the clamp brings it
        // back. The upper bound is exclusive, hence the - 1.
        if (t_enter > 0.0) current[a] = std::clamp(current[a], min[a], max[a] - 1);
        step[a] = u[a] > 0.0 ? 1 : -1;
        if (u[a] > 0.0 && current[a] == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
        const std::int64_t boundary = u[a] > 0.0 ? current[a] + 1 : current[a];
        // Measured from the origin and not from the entry point, so t stays the distance from the
        // origin and can be compared with t_exit.
        t_next[a] = measure(boundary, a) / u[a];
        t_delta[a] = std::abs(1.0 / u[a]);
    }
    for (int a = 0; a < 3; ++a) {
        if (current[a] < min[a]) return std::nullopt;
    }
    double t = t_enter;
    // A ray that starts inside the box has crossed no face yet, so a hit in its first cell carries
    // a zero normal.
    std::array<std::int32_t, 3> normal = t_enter == 0.0 ? std::array<std::int32_t, 3>{} : entry_normal;

    world::TerrainCursor cursor(world.terrain);
    while (t <= t_exit && inside(current, min, max)) {
        const Occupancy o = occupancy(world, cursor, current, pending);
        if (o.occupied) return PlacementRayHit{current, normal, static_cast<float>(t), o.usable};
        t = std::min({t_next[0], t_next[1], t_next[2]});
        bool first = true;
        // Axes that reach their boundaries at the same t step together, so a ray through an exact
        // edge or corner moves diagonally. The normal then comes from the first such axis in x, y,
        // z order.
        for (int a = 0; a < 3; ++a) {
            if (t_next[a] != t) continue;
            if ((step[a] > 0 && current[a] == std::numeric_limits<std::int64_t>::max()) ||
                (step[a] < 0 && current[a] == std::numeric_limits<std::int64_t>::min())) {
                return std::nullopt;
            }
            current[a] += step[a];
            t_next[a] += t_delta[a];
            if (first) {
                normal = {};
                normal[a] = static_cast<std::int32_t>(-step[a]);
                first = false;
            }
        }
        for (int a = 0; a < 3; ++a) {
            if (current[a] < min[a]) return std::nullopt;
        }
    }
    return std::nullopt;
}

namespace {

bool body_reaches_into(const sim::PlayerBody& body, const Cell3& target) noexcept {
    constexpr double kHalf = static_cast<double>(0.45f);
    constexpr double kHigh = static_cast<double>(0.9999f);
    constexpr double kLow = static_cast<double>(0.0001f);
    const double h = static_cast<double>(body.crouched ? 1.8f : 2.7f);
    std::array<double, 3> d{};
    for (int a = 0; a < 3; ++a) {
        // The body's position relative to the target's low corner. The body spans 0.45 to either
        // side of it and rises h above it. The 0.0001 margins let surfaces touch: standing exactly
        // on top gives d[1] = 1, which is no overlap.
        d[a] = exact_difference(body.position.cell[a], target[a]) + static_cast<double>(body.position.offset[a]);
    }
    return d[0] - kHalf < kHigh && d[0] + kHalf > kLow && d[1] < kHigh && d[1] + h > kLow && d[2] - kHalf < kHigh &&
           d[2] + kHalf > kLow;
}

// The order is the preference: the support below is tried first, then the four sides, then the one
// above, and the first aim that works is returned.
constexpr std::array<std::array<int, 3>, 6> kSupportDirections{{
    {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0},
}};
constexpr std::array<std::array<float, 2>, 5> kSampleOffsets{{
    {0.0f, 0.0f}, {-0.3f, -0.3f}, {-0.3f, 0.3f}, {0.3f, -0.3f}, {0.3f, 0.3f},
}};
constexpr float kMaxYaw = 3.1415927f;
constexpr float kMaxPitch = 1.54f;

}  // namespace

std::optional<PlacementAim> check_block_placement(const world::World& world, const sim::PlayerBody& body,
                                                  const Cell3& target, std::span<const Cell3> pending, float reach) {
    // The lowest layer of the world is refused as a target even though it is within bounds.
    if (!world.contains(target) || target[1] == world.bounds.min[1]) return std::nullopt;
    const world::VoxelState state = world.voxel_state(target);
    if (state.kind != world::VoxelState::Kind::Known || state.voxel.value != 0 || state.voxel.material != 0) {
        return std::nullopt;
    }
    if (world.water_blocks_cell(target)) return std::nullopt;
    if (body_reaches_into(body, target)) return std::nullopt;
    if (is_pending(pending, target)) return std::nullopt;

    const Position corner{target, {0.0f, 0.0f, 0.0f}};
    for (const auto& dir : kSupportDirections) {
        const auto neighbour = corner.translate({double(dir[0]), double(dir[1]), double(dir[2])});
        if (!neighbour) continue;
        if (!world.closed_cell(neighbour->cell) && !is_pending(pending, neighbour->cell)) continue;
        const int axis = dir[0] != 0 ? 0 : (dir[1] != 0 ? 1 : 2);
        const int t1 = (axis + 1) % 3;
        const int t2 = (axis + 2) % 3;
        std::array<float, 3> base{};
        // The 0.501 puts the point just past the shared face, inside the support. For the one
        // below, y is 0.5 - 0.501 = -0.001, so a ray to it must cross that face.
        for (int a = 0; a < 3; ++a) base[a] = 0.5f + 0.501f * static_cast<float>(dir[a]);
        for (const auto& uv : kSampleOffsets) {
            std::array<float, 3> point = base;
            point[t1] += uv[0];
            point[t2] += uv[1];
            const auto sample = corner.translate({double(point[0]), double(point[1]), double(point[2])});
            if (!sample) return std::nullopt;
            const Position eye = sim::player_eye(body);
            std::array<float, 3> delta{};
            for (int a = 0; a < 3; ++a) {
                delta[a] = static_cast<float>(exact_difference(sample->cell[a], eye.cell[a]) +
                                              static_cast<double>(sample->offset[a]) -
                                              static_cast<double>(eye.offset[a]));
            }
            const float inv =
                1.0f / std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
            if (!(inv > 0.0f) || !std::isfinite(inv)) return std::nullopt;
            const float yaw = std::atan2(delta[0] * inv, delta[2] * inv);
            const float pitch = std::asin(std::clamp(delta[1] * inv, -1.0f, 1.0f));
            if (!std::isfinite(yaw) || !std::isfinite(pitch) || std::abs(yaw) > kMaxYaw ||
                std::abs(pitch) > kMaxPitch) {
                continue;
            }
            // Rebuilt from the two angles instead of reusing delta, so the cast tests the
            // direction the returned angles describe, rounding included. Yaw 0 looks along +z and
            // positive pitch looks up.
            const std::array<float, 3> ray{std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                                           std::cos(yaw) * std::cos(pitch)};
            const auto hit = cast_placement_ray(sim::player_eye(body), ray, reach, world.bounds.min,
                                                world.bounds.max, world, pending);
            // A zero normal means the eye's own starting cell is occupied, so there is no face to
            // build against.
            if (!hit || !hit->usable || hit->normal == std::array<std::int32_t, 3>{}) continue;
            bool overflow = false;
            Cell3 landed{};
            for (int a = 0; a < 3; ++a) {
                overflow |= __builtin_add_overflow(hit->cell[a], std::int64_t{hit->normal[a]}, &landed[a]);
            }
            // Something nearer may have stopped the ray, or it may have met another face of the
            // support. A hit at (3, 4, 5) with normal (0, 1, 0) lands on (3, 5, 5), and the aim is
            // good if that is the target.
            if (!overflow && landed == target) return PlacementAim{yaw, pitch};
        }
    }
    return std::nullopt;
}

}  // namespace tovek::net
