/*
 * Builds terrain trees and answers point reads on them. Reads go through walk, which descends from
 * the root until it meets a node that is not Interior; that node alone decides the answer for the
 * cell, whether it is a page or a uniform region of any size. TerrainCursor does the same descent
 * but remembers the last page slot and the last level-1 node, so that neighbouring reads skip most
 * of it.
 */
#include "world/terrain.hpp"

#include <algorithm>
#include <bit>

#include "core/assert.hpp"
#include "world/terrain_layout.hpp"
#include "world/unreachable.hpp"

namespace tovek::world {
namespace {

// Compares the shape of the trees as well as their content: an Interior whose children are all
// Empty differs from a single Empty node. Shared nodes match by pointer, which keeps a comparison
// with a recent snapshot short, and differing counters end it before the 512 children are visited.
bool nodes_equal(const TerrainNode& a, const TerrainNode& b, std::uint32_t level) {
    if (a.kind() != b.kind()) return false;
    if (const auto* ia = a.as_interior()) {
        const auto* ib = b.as_interior();
        if (ia == ib) return true;
        if (ia->resident_bytes != ib->resident_bytes || ia->pages != ib->pages ||
            ia->pages_needing_compaction != ib->pages_needing_compaction ||
            ia->unknown_children != ib->unknown_children)
            return false;
        for (std::size_t i = 0; i < 512; ++i)
            if (!nodes_equal(ia->children[i], ib->children[i], level - 1)) return false;
        return true;
    }
    if (const auto* pa = a.as_page()) {
        const auto* pb = b.as_page();
        return pa == pb || *pa == *pb;
    }
    return true;
}

}  // namespace

// Takes the longest axis in pages, rounded up, and allows three bits, a factor of 8, per level.
// Extents of 1000 x 256 x 1000 are 63 x 8 x 63 pages; bit_width(62) is 6, so (6 + 2) / 3 = 2
// levels. 65 pages need 7 bits and so 3 levels.
std::uint32_t Terrain::levels_for(const TerrainCell& e) noexcept {
    const std::uint64_t pages = std::max({e[0] / kPageX + (e[0] % kPageX != 0), e[1] / kPageY + (e[1] % kPageY != 0),
                                          e[2] / kPageZ + (e[2] % kPageZ != 0)});
    const std::uint32_t bits = pages <= 1 ? 0 : static_cast<std::uint32_t>(std::bit_width(pages - 1));
    return (bits + 2) / 3;
}

Terrain Terrain::create(const TerrainCell& extents, RootContent content) {
    TOVEK_ASSERT(extents[0] >= 1 && extents[1] >= 1 && extents[2] >= 1, "terrain extents");
    Terrain t;
    t.extents_ = extents;
    t.levels_ = levels_for(extents);
    t.root_ = content == RootContent::Empty ? TerrainNode::empty() : TerrainNode::unknown();
    return t;
}

PageDims Terrain::slot_dims(const TerrainCell& o) const noexcept { return layout::slot_dims(extents_, o); }

// Stops early at a uniform node, so level_out may be above 0 and tells how large the region found
// is. The pointer leads into the tree and holds no reference.
const TerrainNode* Terrain::walk(const TerrainCell& cell, std::uint32_t* level_out) const noexcept {
    const TerrainNode* node = &root_;
    std::uint32_t level = levels_;
    while (level > 0) {
        const TerrainInterior* in = node->as_interior();
        if (!in) break;
        node = &in->children[layout::child_slot(cell, level)];
        --level;
    }
    TOVEK_ASSERT(level > 0 || node->as_interior() == nullptr, kUnreachable);
    if (level_out) *level_out = level;
    return node;
}

VoxelLookup Terrain::voxel_at(const TerrainCell& cell) const noexcept {
    const TerrainNode* node = walk(cell);
    if (const TerrainPage* page = node->as_page())
        return {true, page->voxel(page->index_of(cell[0], cell[1], cell[2]))};
    // An Empty node is known and reads as the zero voxel; an Unknown one gives the same voxel with
    // known false.
    return {!node->is_unknown(), Voxel{}};
}

bool Terrain::solid_at(const TerrainCell& cell) const noexcept {
    const TerrainNode* node = walk(cell);
    if (const TerrainPage* page = node->as_page()) return page->solid_at(cell[0], cell[1], cell[2]);
    return node->is_unknown();
}

std::optional<TerrainRegion> Terrain::region_at(const TerrainCell& origin) const {
    if (!layout::page_aligned(origin) || !contains(origin)) return std::nullopt;
    const TerrainNode* node = walk(origin);
    if (node->is_unknown()) return std::nullopt;
    TerrainRegion region;
    region.origin = origin;
    region.dims = slot_dims(origin);
    // An Empty slot passes the test above and returns a region whose page is not set.
    if (const auto* handle = node->page_handle()) region.page = *handle;
    return region;
}

// Copies the root handle, not the tree, so the cost does not grow with the terrain.
TerrainSnapshot Terrain::snapshot(const WorldBounds& bounds) const { return TerrainSnapshot{bounds, *this}; }

bool operator==(const Terrain& a, const Terrain& b) {
    return a.extents_ == b.extents_ && a.material_payload_ == b.material_payload_ && a.levels_ == b.levels_ &&
           nodes_equal(a.root_, b.root_, a.levels_);
}

// The shifts divide by the page size of 16 x 32 x 16, and below by 8 times that for a level-1
// node. Cell (130, 40, 5) has page key (8, 1, 0) and level-1 key (1, 0, 0). A hit leaves known_ as
// the lookup of that slot set it. The cached pointers hold no references, so an edit of the
// terrain makes them stale.
const TerrainPage* TerrainCursor::page_at(const TerrainCell& cell) noexcept {
    const TerrainCell page_key{cell[0] >> 4, cell[1] >> 5, cell[2] >> 4};
    if (has_page_key_ && page_key == page_key_) return page_;
    ++slot_lookups_;
    const TerrainNode* slot;
    if (terrain_->levels_ == 0) {
        slot = &terrain_->root_;
    } else {
        const TerrainCell level1_key{cell[0] >> 7, cell[1] >> 8, cell[2] >> 7};
        if (!has_level1_key_ || level1_key != level1_key_) {
            ++walks_;
            const TerrainNode* node = &terrain_->root_;
            for (std::uint32_t level = terrain_->levels_; level > 1; --level) {
                const TerrainInterior* in = node->as_interior();
                if (!in) break;
                node = &in->children[layout::child_slot(cell, level)];
            }
            // May be a uniform node from a higher level when the descent broke off; it then stands
            // for the slot itself below.
            level1_node_ = node;
            level1_key_ = level1_key;
            has_level1_key_ = true;
        }
        const TerrainInterior* in = level1_node_->as_interior();
        slot = in ? &in->children[layout::child_slot(cell, 1)] : level1_node_;
    }
    known_ = !slot->is_unknown();
    page_ = slot->as_page();
    page_key_ = page_key;
    has_page_key_ = true;
    return page_;
}

}  // namespace tovek::world
