#pragma once
// The world's ray query: walks a voxel ray through the world, skipping whole
// empty tree nodes in one jump, and stops at the first cell that is solid or
// whose terrain or water column is unknown.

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

}  // namespace tovek::world
