#pragma once
// Iteration over every page of a terrain in tree order (depth first, children
// x fastest, then y, then z).

#include <cstdint>
#include <optional>
#include <vector>

#include "world/terrain.hpp"

namespace tovek::world {

// Borrows the terrain, which must not change while iterating.
class TerrainPages {
public:
    explicit TerrainPages(const Terrain& terrain);
    std::optional<PageSlot> next();

private:
    struct Entry {
        const TerrainNode* node;
        TerrainCell origin;
        std::uint32_t level;
    };
    const Terrain* terrain_;
    std::vector<Entry> stack_;
};

// Holds shared references to what it has still to visit, so the terrain it
// came from may change (or go away) meanwhile; a snapshot's pages can be
// walked on another thread.
class SharedTerrainPages {
public:
    explicit SharedTerrainPages(const Terrain& terrain);
    std::optional<PageSlot> next();
    // Pages still to come.
    std::uint64_t remaining() const noexcept { return remaining_; }

private:
    struct Entry {
        TerrainNode node;
        TerrainCell origin;
        std::uint32_t level;
    };
    TerrainCell extents_;
    std::vector<Entry> stack_;
    std::uint64_t remaining_ = 0;
};

}  // namespace tovek::world
