/*
 * Turns Unknown parts of the tree into open space while keeping the counters of each Interior
 * equal to what its children add up to. cover_terrain_node checks its arguments and descends from
 * the root to the target level, splitting Unknown nodes and copying shared ones on the way, each
 * paid from the caller's budget. On the way back up, each parent swaps the child's old share for
 * its new one and folds into Empty once nothing is left in it.
 */
#include "world/terrain_cover.hpp"

#include "core/numeric.hpp"
#include "world/shared_handle.hpp"
#include "world/terrain_layout.hpp"

namespace tovek::world {

// What one child adds to its parent's counters. For unknown parts this is a flag, not a sum: the
// parent counts the children that hold anything Unknown, at whatever depth.
TerrainChildShare terrain_child_share(const TerrainNode& node) noexcept {
    if (const TerrainInterior* in = node.as_interior())
        return {in->resident_bytes, in->pages, in->pages_needing_compaction, in->unknown_children > 0};
    if (const TerrainPage* page = node.as_page())
        return {page->byte_size(), 1, page->needs_compaction() ? 1u : 0u, false};
    return {0, 0, 0, node.is_unknown()};
}

void replace_child_share(TerrainInterior& parent, const TerrainChildShare& before,
                         const TerrainChildShare& after) noexcept {
    // The parent's counters include the old share, so the subtractions
    // cannot go below zero while the tree is consistent.
    parent.resident_bytes = parent.resident_bytes - before.bytes + after.bytes;
    parent.pages = parent.pages - before.pages + after.pages;
    parent.pages_needing_compaction = parent.pages_needing_compaction - before.needing + after.needing;
    parent.unknown_children =
        static_cast<std::uint16_t>(parent.unknown_children - (before.unknown ? 1 : 0) + (after.unknown ? 1 : 0));
}

// Adds in 128 bits because the tree's cube can reach past the 64-bit range when the extents do
// not; false means that the child starts beyond any valid cell. At level 2, x step 3 from origin 0
// gives 3 * 128 = 384.
bool terrain_child_origin(const TerrainCell& origin, std::uint32_t level, std::uint32_t slot,
                          TerrainCell& out) noexcept {
    const std::uint32_t steps[3] = {layout::slot_x(slot), layout::slot_y(slot), layout::slot_z(slot)};
    for (int axis = 0; axis < 3; ++axis) {
        const core::u128 c = core::u128{origin[axis]} + steps[axis] * layout::node_size(axis, level - 1);
        if (c > core::u128{~std::uint64_t{0}}) return false;
        out[axis] = static_cast<std::uint64_t>(c);
    }
    return true;
}

// Only children that start inside the extents become Unknown. Those outside stay Empty, since
// nothing would ever cover them and the node could then never fold. With extents 20 x 32 x 16 at
// level 1, the slots at x = 0 and x = 16 are marked and the count is 2.
std::shared_ptr<TerrainInterior> split_terrain_node(const TerrainCell& origin, std::uint32_t level,
                                                    const TerrainCell& extents, bool unknown) {
    auto node = std::make_shared<TerrainInterior>();
    if (!unknown) return node;
    std::uint16_t inside = 0;
    for (std::uint32_t slot = 0; slot < 512; ++slot) {
        TerrainCell child;
        if (!terrain_child_origin(origin, level, slot, child)) continue;
        if (child[0] < extents[0] && child[1] < extents[1] && child[2] < extents[2]) {
            node->children[slot] = TerrainNode::unknown();
            ++inside;
        }
    }
    node->unknown_children = inside;
    return node;
}

namespace {

struct Cover {
    const TerrainCell& extents;
    const TerrainCell& cell;
    std::uint32_t target;
    std::uint64_t& budget;

    bool spend() {
        if (budget < Terrain::kInteriorBytes) return false;
        budget -= Terrain::kInteriorBytes;
        return true;
    }

    // Returns true when the region around the cell is open. On false for lack of budget, the
    // splits and copies already made stay, and so does their charge.
    bool descend(TerrainNode& node, std::uint32_t level, const TerrainCell& origin) {
        if (node.is_empty()) return true;
        if (level == target) {
            // An Interior or a page at the target may hold matter or known cells, so it is left
            // alone.
            if (!node.is_unknown()) return false;
            node = TerrainNode::empty();
            return true;
        }
        if (node.is_unknown()) {
            if (!spend()) return false;
            node = TerrainNode::interior(split_terrain_node(origin, level, extents, true));
        } else if (auto* handle = node.interior_handle()) {
            // A snapshot may hold this node too, so it is copied before the change and charged
            // like a split. The copy shares its children, which are checked in turn further down.
            if (!sole_holder(*handle)) {
                if (!spend()) return false;
                *handle = std::make_shared<TerrainInterior>(**handle);
            }
        } else {
            return false;  // a page above the target level
        }
        TerrainInterior& in = **node.interior_handle();
        const std::uint32_t slot = layout::child_slot(cell, level);
        TerrainCell child_origin;
        if (!terrain_child_origin(origin, level, slot, child_origin)) return false;
        TerrainNode& child = in.children[slot];
        // Must be read before the descent, which may replace the child.
        const TerrainChildShare before = terrain_child_share(child);
        const bool covered = descend(child, level - 1, child_origin);
        // A failed descent may still have split the child (same content, more
        // bytes), so the counters follow it either way.
        replace_child_share(in, before, terrain_child_share(child));
        // Folding can free the node that in refers to, so the counters are settled first and in is
        // not used afterwards. If two Unknown children were left, covering the second brings the
        // count to 0; the node becomes Empty, and its own parent may fold in the same way.
        if (covered && in.pages == 0 && in.unknown_children == 0) node = TerrainNode::empty();
        return covered;
    }
};

}  // namespace

bool cover_terrain_node(TerrainNode& root, std::uint32_t levels, const TerrainCell& extents, const TerrainCell& cell,
                        std::uint32_t target, std::uint64_t& budget) {
    // The descent only counts down from levels, so it would never meet a higher target.
    if (target > levels) return false;
    // A cell outside could land in an Empty filler child and be reported as covered.
    if (cell[0] >= extents[0] || cell[1] >= extents[1] || cell[2] >= extents[2]) return false;
    Cover cover{extents, cell, target, budget};
    return cover.descend(root, levels, {0, 0, 0});
}

}  // namespace tovek::world
