/*
 * Converts a projectile's cube into the grid cells it occupies, classifies what a cell does to it,
 * and finds when a moving cube first touches a cell. cube_cells builds two opposite corners and
 * passes them to covered_cells for the inclusive range. The functions keep no state.
 */
#include "sim/cube_cells.hpp"

#include <cmath>
#include <limits>

namespace tovek::sim {
namespace {

constexpr float kParallel = 1e-8f;
constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace

std::optional<CellRange> covered_cells(const world::Position& lo, const world::Position& hi) noexcept {
    CellRange r{lo.cell, hi.cell};
    for (int a = 0; a < 3; ++a) {
        if (hi.offset[a] == 0.0f) {
            // Stepping below the smallest 64-bit value would overflow.
            if (r.hi[a] == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
            // An upper face at exactly 4.0 only touches cell 4, so the range ends at 3. If both
            // corners sit on that boundary, hi falls below lo and the range is empty.
            --r.hi[a];
        }
    }
    return r;
}

std::optional<CellRange> cube_cells(const world::Position& p, float half) noexcept {
    const double h = static_cast<double>(half);
    const auto lo = p.translate({-h, -h, -h});
    const auto hi = p.translate({h, h, h});
    if (!lo || !hi) return std::nullopt;
    return covered_cells(*lo, *hi);
}

bool in_open_sky(const world::World& world, const world::Cell3& c) noexcept {
    return c[1] >= world.bounds.max[1] && c[0] >= world.bounds.min[0] && c[0] < world.bounds.max[0] &&
           c[2] >= world.bounds.min[2] && c[2] < world.bounds.max[2];
}

CellStop cell_stop(const world::VoxelState& s) noexcept {
    switch (s.kind) {
        case world::VoxelState::Kind::Outside: return CellStop::Outside;
        case world::VoxelState::Kind::Unknown: return CellStop::Unresolved;
        case world::VoxelState::Kind::Known: break;
    }
    return (s.voxel.value != 0 || s.voxel.material != 0) ? CellStop::Voxel : CellStop::Free;
}

SlabHit slab_test(const world::Position& p, const Vec3f& d, const world::Cell3& cell, float r) noexcept {
    float entry = -kInf, exit = kInf;
    int axis = -1;
    for (int a = 0; a < 3; ++a) {
        const float c = static_cast<float>(core::i128_to_double(core::i128{p.cell[a]} - cell[a]) +
                                           static_cast<double>(p.offset[a]));
        if (std::fabs(d[a]) < kParallel) {
            // Without movement on this axis the cube must already overlap the slab; mere touching
            // is a miss.
            if (!(-r < c && c < 1.0f + r)) return {};
            continue;
        }
        // Times are fractions of d. With c = -1, r = 0.25 and d = 2, entry is 0.375 and exit
        // 1.125, giving normal -1.
        const float t1 = (-r - c) / d[a];
        const float t2 = (1.0f + r - c) / d[a];
        // A NaN minimum or maximum takes t1.
        const float enter = t2 < t1 ? t2 : t1;
        const float leave = t2 > t1 ? t2 : t1;
        // The strict comparison keeps the earlier axis on a tie, so x wins over y and z.
        if (axis < 0 || enter > entry) {
            entry = enter;
            axis = a;
        }
        exit = std::min(exit, leave);
    }
    // A negative entry, as when the cube already overlaps the cell, is not a hit.
    if (axis < 0 || !(entry >= 0.0f && entry <= 1.0f && exit >= entry)) return {};
    SlabHit s{true, entry, axis, {}};
    s.normal[axis] = d[axis] > 0.0f ? -1 : 1;
    return s;
}

}  // namespace tovek::sim
