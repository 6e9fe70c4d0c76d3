#pragma once
// Point reads of the cells a small box covers. The box queries of bodies and
// projectiles read a handful of neighbouring cells at a time; a cursor that
// keeps the last terrain page saves the descent from the root for each.

#include "world/terrain.hpp"
#include "world/world.hpp"

namespace tovek::sim {

class CellReader {
public:
    explicit CellReader(const world::World& world) noexcept : world_(&world), cursor_(world.terrain) {}

    // The same answer as World::voxel_state.
    world::VoxelState state(const world::Cell3& cell) noexcept {
        const auto r = world_->relative(cell);
        if (!r) return {};
        if (const world::TerrainPage* page = cursor_.page_at(*r))
            return {world::VoxelState::Kind::Known, page->voxel(page->index_of((*r)[0], (*r)[1], (*r)[2]))};
        if (cursor_.known()) return {world::VoxelState::Kind::Known, world::Voxel{}};
        return {world::VoxelState::Kind::Unknown, world::Voxel{}};
    }

    // Outside the world, unknown, or holding a voxel with a nonzero value or
    // material.
    bool blocks_body(const world::Cell3& cell) noexcept {
        const world::VoxelState s = state(cell);
        return s.kind != world::VoxelState::Kind::Known || s.voxel.value != 0 || s.voxel.material != 0;
    }

private:
    const world::World* world_;
    world::TerrainCursor cursor_;
};

}  // namespace tovek::sim
