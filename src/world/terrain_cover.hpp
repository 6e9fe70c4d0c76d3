#pragma once
// Declaring parts of a streamed world known and open, and the tree surgery
// that coverage and region installation share: splitting an Unknown or Empty
// node into an interior node and keeping a parent's counters exact while one
// child on the path changes.
//
// These work on a tree's root node so that both Terrain's own members and
// tests can drive them.

#include <cstdint>
#include <memory>

#include "world/terrain.hpp"

namespace tovek::world {

// What one child adds to its parent's counters.
struct TerrainChildShare {
    std::uint64_t bytes = 0;
    std::uint64_t pages = 0;
    std::uint64_t needing = 0;
    bool unknown = false;  // Unknown, or an interior with Unknown below it
};
TerrainChildShare terrain_child_share(const TerrainNode& node) noexcept;

// Replaces, in a parent's counters, the share a child had by the share it
// has now.
void replace_child_share(TerrainInterior& parent, const TerrainChildShare& before,
                         const TerrainChildShare& after) noexcept;

// A new interior node for the level-k node at the origin: children whose box
// starts inside the extents are Unknown when `unknown` is set, every other
// child is Empty.
std::shared_ptr<TerrainInterior> split_terrain_node(const TerrainCell& origin, std::uint32_t level,
                                                    const TerrainCell& extents, bool unknown);

// The origin of child `slot` of the level-k node (k >= 1) at `origin`;
// false when it does not fit in 64 bits (such a child is outside every world).
bool terrain_child_origin(const TerrainCell& origin, std::uint32_t level, std::uint32_t slot,
                          TerrainCell& out) noexcept;

// Coverage over a tree of `levels` levels: the node of level `target` that
// holds the cell turns from Unknown into Empty, splitting the Unknown nodes
// above it and copying shared interior nodes on the way, each at
// Terrain::kInteriorBytes from the budget. True when that region is open
// afterwards; false when it holds a page or an interior node, when the
// budget ran out, or when the cell lies outside the extents or the level
// above the root. Nodes split before a failure stay split (same content).
bool cover_terrain_node(TerrainNode& root, std::uint32_t levels, const TerrainCell& extents, const TerrainCell& cell,
                        std::uint32_t target, std::uint64_t& budget);

}  // namespace tovek::world
