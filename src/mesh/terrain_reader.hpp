#pragma once
// The terrain lookups of one meshing call: a cursor over the world's tree
// that answers repeated lookups in one page or level-1 node without a
// descent, and the occupancy rule every mesher shares. Cells are absolute
// and may lie anywhere, even beyond the signed 64-bit range; cells outside
// the world are free.

#include <array>
#include <cstdint>

#include "core/numeric.hpp"
#include "world/world.hpp"

namespace tovek::mesh {

using WideCell = std::array<core::i128, 3>;

class TerrainReader {
public:
    explicit TerrainReader(const world::World& world) noexcept : world_(&world), cursor_(world.terrain) {}

    const world::World& world() const noexcept { return *world_; }

    bool inside(const WideCell& c) const noexcept {
        const auto& b = world_->bounds;
        for (int a = 0; a < 3; ++a)
            if (c[a] < b.min[a] || c[a] >= b.max[a]) return false;
        return true;
    }
    // cell - min of a cell inside the world.
    world::TerrainCell relative(const WideCell& c) const noexcept {
        const auto& b = world_->bounds;
        return {static_cast<std::uint64_t>(c[0] - b.min[0]), static_cast<std::uint64_t>(c[1] - b.min[1]),
                static_cast<std::uint64_t>(c[2] - b.min[2])};
    }
    // The page holding a tree-relative cell, or null; known() then tells an
    // empty node (true) from an unknown one (false).
    const world::TerrainPage* page_at(const world::TerrainCell& r) noexcept { return cursor_.page_at(r); }
    bool known() const noexcept { return cursor_.known(); }

    // Inside the world and solid, in an unknown terrain node, or (unless the
    // world knows every column) in a water column not received yet. Nothing
    // is drawn against such a cell.
    bool occupied(const WideCell& c) noexcept {
        if (!inside(c)) return false;
        const world::TerrainCell r = relative(c);
        if (const world::TerrainPage* page = cursor_.page_at(r)) {
            if (page->solid_at(r[0], r[1], r[2])) return true;
        } else if (!cursor_.known()) {
            return true;
        }
        return world_->water_column_unknown(r[0], r[2]);
    }
    // The 48-bit voxel record (value, material above it) of a cell inside
    // the world: 0 in open or unknown nodes.
    std::uint64_t record(const world::TerrainCell& r) noexcept {
        const world::TerrainPage* page = cursor_.page_at(r);
        return page ? page->voxel(page->index_of(r[0], r[1], r[2])).key() : 0;
    }

private:
    const world::World* world_;
    world::TerrainCursor cursor_;
};

}  // namespace tovek::mesh
