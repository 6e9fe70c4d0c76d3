#pragma once
// The cells a projectile's cube covers or sweeps, the order in which they
// are visited, what each one means to a projectile, and the slab test of a
// moving cube against one cell. Shared by the contact queries and the sweep.

#include <array>
#include <cstdint>
#include <optional>

#include "sim/wind_exposure.hpp"
#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::sim {

// Inclusive cell ranges per axis; empty when hi < lo on an axis.
struct CellRange {
    world::Cell3 lo{};
    world::Cell3 hi{};
};

// Cells from lo's cell to hi's cell, leaving out hi's cell on an axis where
// hi lies exactly on its lower boundary; none when that step back would
// leave the 64-bit range.
std::optional<CellRange> covered_cells(const world::Position& lo, const world::Position& hi) noexcept;
// The cells of the cube of a half-size around p; none when a corner does not form.
std::optional<CellRange> cube_cells(const world::Position& p, float half) noexcept;

// Visits z outermost, then y, then x; stops when visit answers true.
template <class Visit>
bool any_cell(const CellRange& r, Visit&& visit) {
    for (int a = 0; a < 3; ++a)
        if (r.hi[a] < r.lo[a]) return false;
    for (std::int64_t z = r.lo[2];; ++z) {
        for (std::int64_t y = r.lo[1];; ++y) {
            for (std::int64_t x = r.lo[0];; ++x) {
                if (visit(world::Cell3{x, y, z})) return true;
                if (x == r.hi[0]) break;
            }
            if (y == r.hi[1]) break;
        }
        if (z == r.hi[2]) break;
    }
    return false;
}

// A cell above the world's top with x and z inside the bounds.
bool in_open_sky(const world::World& world, const world::Cell3& c) noexcept;

// How a cell stops a projectile.
enum class CellStop : std::uint8_t { Free, Voxel, Outside, Unresolved };
CellStop cell_stop(const world::VoxelState& s) noexcept;

// The cube of half-size r centred at p moving by d against one unit cell.
struct SlabHit {
    bool hit = false;
    float t = 0.0f;
    int axis = -1;
    std::array<std::int32_t, 3> normal{};
};
SlabHit slab_test(const world::Position& p, const Vec3f& d, const world::Cell3& cell, float r) noexcept;

}  // namespace tovek::sim
