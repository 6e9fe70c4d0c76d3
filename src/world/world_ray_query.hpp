#pragma once
// The world's ray query: walks a voxel ray through the world, skipping whole
// empty tree nodes in one jump, and stops at the first cell that is solid or
// whose terrain or water column is unknown.

#include <array>
#include <optional>

#include "world/terrain.hpp"
#include "world/world.hpp"

namespace tovek::world {

// What a caller lends the ray query so that many rays share one cache. The
// cursor must not be shared between threads.
struct RayQueryContext {
    explicit RayQueryContext(const World& w) noexcept : world(&w), cursor(w.terrain) {}

    const World* world;
    TerrainCursor cursor;
    // Set by a hit: whether the stop cell is known (a real surface) rather
    // than unknown data.
    bool known = false;
};

// The open box the ray query crosses in one jump from a cell: every cell in
// it is empty and its terrain and water are known. None when the cell is
// outside the world, solid or unknown.
std::optional<CellBox> open_known_box(const World& world, const Cell3& cell) noexcept;

// Whether every cell a ray from `start` in any direction can visit within
// `length` lies inside the box, with a cell to spare on each side: the ray
// query then meets nothing, since it ends before it leaves.
bool reach_stays_inside(const CellBox& box, const Position& start, float length) noexcept;

}  // namespace tovek::world
