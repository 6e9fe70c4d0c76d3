// Read operations over the terrain tree besides single-voxel lookups.

#include <algorithm>
#include <cstring>

#include "core/assert.hpp"
#include "world/terrain.hpp"
#include "world/terrain_layout.hpp"

namespace tovek::world {
namespace {

using core::u128;

// Takes 128 bits because the end of a node can lie past the 64-bit range; the result is at most
// extent, so the narrowing loses nothing.
std::uint64_t clip_to(u128 value, std::uint64_t extent) {
    return value < extent ? static_cast<std::uint64_t>(value) : extent;
}

// Copies the values of a run inside one page.
void copy_page_values(const TerrainPage& page, std::uint32_t index, std::span<std::uint32_t> out) {
    const PageValues& values = page.values();
    if (const auto* d = std::get_if<DenseValues>(&values)) {
        // A dense page keeps its values contiguous in index order, so the run is one block copy;
        // the palette forms below need a lookup per cell.
        std::memcpy(out.data(), d->values.data() + index, out.size() * sizeof(std::uint32_t));
    } else if (const auto* u = std::get_if<UniformValues>(&values)) {
        std::fill(out.begin(), out.end(), u->voxel.value);
    } else {
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = page.palette_entry(index + static_cast<std::uint32_t>(i)).value;
    }
}

// True when no unknown node is found among those the box touches. Subtrees without unknown
// children are accepted at once, so only branches that contain some are descended.
bool subtree_known(const TerrainNode& node, std::uint32_t level, const TerrainCell& origin, const TerrainBox& box) {
    if (node.is_unknown()) return false;
    const TerrainInterior* in = node.as_interior();
    if (!in || in->unknown_children == 0) return true;
    std::uint32_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        const std::uint32_t shift = layout::size_shift(a, level - 1);
        // The box is made relative to this node, with anything before its origin clamped to 0. A
        // box ending before the node gives to = 0, hence hi = 0 and no children to visit.
        const std::uint64_t from = box.min[a] > origin[a] ? box.min[a] - origin[a] : 0;
        const std::uint64_t to = box.max[a] > origin[a] ? box.max[a] - origin[a] : 0;
        lo[a] = static_cast<std::uint32_t>(std::min<u128>(u128{from} >> shift, 8));
        // The lower bound rounds down and the upper one up, so a partly covered child counts. With
        // a shift of 5, to = 32 gives 1 child and to = 33 gives 2. The sum is 128-bit because
        // adding the child size could wrap.
        hi[a] = static_cast<std::uint32_t>(std::min<u128>((u128{to} + (u128{1} << shift) - 1) >> shift, 8));
    }
    for (std::uint32_t cz = lo[2]; cz < hi[2]; ++cz)
        for (std::uint32_t cy = lo[1]; cy < hi[1]; ++cy)
            for (std::uint32_t cx = lo[0]; cx < hi[0]; ++cx) {
                const TerrainNode& child = in->children[cx + 8 * cy + 64 * cz];
                if (child.is_empty()) continue;
                const std::uint32_t slot = cx + 8 * cy + 64 * cz;
                if (!subtree_known(child, level - 1, layout::child_origin(origin, level, slot), box)) return false;
            }
    return true;
}

// Finds the highest solid or unknown cell of the column below y_limit, which is exclusive. Unknown
// space counts as a top, since what lies beneath it cannot be called the surface. Each level
// passes the same limit down.
std::optional<ColumnTop> column_top(const TerrainNode& node, std::uint32_t level, std::uint64_t origin_y,
                                    std::uint64_t x, std::uint64_t z, std::uint64_t y_limit) {
    if (origin_y >= y_limit) return std::nullopt;
    if (node.is_empty()) return std::nullopt;
    if (node.is_unknown()) {
        // The node may reach past the limit: origin 64, size 32 and limit 80 give min(96, 80) - 1
        // = 79. The check at the top ensures top > origin_y, so the subtraction stays inside the
        // node.
        const u128 top = std::min<u128>(u128{origin_y} + layout::node_size(1, level), y_limit);
        return ColumnTop{CellState::Unknown, static_cast<std::uint64_t>(top - 1)};
    }
    if (const TerrainPage* page = node.as_page()) {
        // Only rows below the limit count, as for every other node: a page
        // reaching past the limit is scanned from the limit down.
        const std::uint64_t rows = std::min<std::uint64_t>(page->dims().y, y_limit - origin_y);
        for (auto dy = static_cast<std::uint32_t>(rows); dy-- > 0;)
            if (page->solid_at(x, dy, z)) return ColumnTop{CellState::Solid, origin_y + dy};
        return std::nullopt;
    }
    // Empty, unknown and page nodes have all returned by now, so this is an interior.
    const TerrainInterior* in = node.as_interior();
    // Nodes are aligned to their power-of-two size, so three bits of the absolute coordinate
    // select the child: with a shift of 4, x = 37 gives 2.
    const std::uint32_t cx = static_cast<std::uint32_t>((x >> layout::size_shift(0, level - 1)) & 7);
    const std::uint32_t cz = static_cast<std::uint32_t>((z >> layout::size_shift(2, level - 1)) & 7);
    // Children are tried from the top down, so the first hit is the highest. Passing over those at
    // or above the limit also makes the cast of child_y to 64 bits lossless.
    for (std::uint32_t cy = 8; cy-- > 0;) {
        const u128 child_y = u128{origin_y} + (u128{cy} << layout::size_shift(1, level - 1));
        if (child_y >= y_limit) continue;
        if (auto r = column_top(in->children[cx + 8 * cy + 64 * cz], level - 1, static_cast<std::uint64_t>(child_y), x,
                                z, y_limit))
            return r;
    }
    return std::nullopt;
}

// Tells whether a subtree can yield a page; with filter set, only pages flagged for compaction
// count. The interior's counters answer this without a descent.
bool passes(const TerrainNode& node, bool filter) {
    if (const TerrainInterior* in = node.as_interior()) return in->pages > 0 && (!filter || in->pages_needing_compaction > 0);
    if (const TerrainPage* page = node.as_page()) return !filter || page->needs_compaction();
    return false;
}

}  // namespace

// Returns the state of the given cell and the y at which that state may end. The end of a node or
// page is reported even if the next one has the same state, so a caller continues from there with
// another call.
std::optional<std::pair<std::uint64_t, CellState>> Terrain::first_change_along(const TerrainCell& cell) const noexcept {
    if (!contains(cell)) return std::nullopt;
    std::uint32_t level = 0;
    const TerrainNode* node = walk(cell, &level);
    const TerrainPage* page = node->as_page();
    if (!page) {
        const std::uint32_t shift = layout::size_shift(1, level);
        // Rounds up to the end of the node: with a shift of 5, y = 70 gives (2 + 1) << 5 = 96.
        const u128 end = ((u128{cell[1]} >> shift) + 1) << shift;
        return std::pair(clip_to(end, extents_[1]), node->is_unknown() ? CellState::Unknown : CellState::Open);
    }
    const bool solid = page->solid_at(cell[0], cell[1], cell[2]);
    const std::uint64_t page_end = clip_to((u128{cell[1] >> 5} + 1) * kPageY, extents_[1]);
    for (std::uint64_t y = cell[1] + 1; y < page_end; ++y)
        if (page->solid_at(cell[0], y, cell[2]) != solid) return std::pair(y, solid ? CellState::Solid : CellState::Open);
    return std::pair(page_end, solid ? CellState::Solid : CellState::Open);
}

// None for a cell that is outside, unknown or solid. Inside a page the box is just the one cell,
// even if its neighbours are open too; an empty node gives its full extent, clipped to the
// terrain.
std::optional<TerrainBox> Terrain::open_box_at(const TerrainCell& cell) const noexcept {
    if (!contains(cell)) return std::nullopt;
    std::uint32_t level = 0;
    const TerrainNode* node = walk(cell, &level);
    if (node->is_unknown()) return std::nullopt;
    if (const TerrainPage* page = node->as_page()) {
        if (page->solid_at(cell[0], cell[1], cell[2])) return std::nullopt;
        return TerrainBox{cell, {cell[0] + 1, cell[1] + 1, cell[2] + 1}};
    }
    TerrainBox box;
    for (int a = 0; a < 3; ++a) {
        const std::uint32_t shift = layout::size_shift(a, level);
        // Clears the low bits to reach the node's origin; max is exclusive.
        const u128 origin = (u128{cell[a]} >> shift) << shift;
        box.min[a] = static_cast<std::uint64_t>(origin);
        box.max[a] = clip_to(origin + layout::node_size(a, level), extents_[a]);
    }
    return box;
}

std::optional<ColumnTop> Terrain::top_solid_in_column(std::uint64_t x, std::uint64_t z, std::uint64_t y_limit) const noexcept {
    return column_top(root_, levels_, 0, x, z, y_limit);
}

// Unknown is a state of whole nodes, not of cells within a page, so one lookup per page-wide step
// covers the run. The root is tested first to skip the lookups when nothing is unknown.
bool Terrain::run_known(const TerrainCell& start, std::uint64_t n) const noexcept {
    if (const TerrainInterior* in = root_.as_interior()) {
        if (in->unknown_children == 0) return true;
    } else if (!root_.is_unknown()) {
        return true;
    }
    std::uint64_t done = 0;
    while (done < n) {
        const TerrainCell cell{start[0] + done, start[1], start[2]};
        if (walk(cell)->is_unknown()) return false;
        // Steps to the next page boundary: from x = 37 it advances 16 - 5 = 11 to 48, and by 16
        // from then on.
        done += kPageX - cell[0] % kPageX;
    }
    return true;
}

bool Terrain::is_known(const TerrainBox& box) const noexcept { return subtree_known(root_, levels_, {0, 0, 0}, box); }

// Keeps no state between calls: the position is found again from start by descending to its slot,
// then going on with the later siblings at each level while unwinding. Without a start the search
// begins at the first slot.
std::optional<PageSlot> Terrain::next_page_after(const std::optional<TerrainCell>& start, bool filter) const noexcept {
    struct Search {
        const Terrain& t;
        bool filter;
        std::optional<PageSlot> visit(const TerrainNode& node, std::uint32_t level, const TerrainCell& origin,
                                      const TerrainCell* start) const {
            // On the path to start this may reject a subtree that no longer qualifies; the parent
            // then simply continues with the following slot.
            if (!passes(node, filter)) return std::nullopt;
            if (node.as_page()) {
                if (start) return std::nullopt;  // the start slot itself
                return PageSlot{origin, t.slot_dims(origin)};
            }
            const TerrainInterior& in = *node.as_interior();
            std::uint32_t first = 0;
            if (start) {
                const std::uint32_t s = layout::child_slot(*start, level);
                if (auto r = visit(in.children[s], level - 1, layout::child_origin(origin, level, s), start)) return r;
                first = s + 1;
            }
            // These slots lie wholly after start, so they are searched without it and may return
            // their first matching page.
            for (std::uint32_t s = first; s < 512; ++s)
                if (auto r = visit(in.children[s], level - 1, layout::child_origin(origin, level, s), nullptr)) return r;
            return std::nullopt;
        }
    };
    const Search search{*this, filter};
    return search.visit(root_, levels_, {0, 0, 0}, start ? &*start : nullptr);
}

bool TerrainCursor::read_values(const TerrainCell& cell, std::span<std::uint32_t> out) noexcept {
    // The whole run is checked before anything is written, so out is untouched when this returns
    // false.
    if (!terrain_->run_known(cell, out.size())) return false;
    std::size_t done = 0;
    while (done < out.size()) {
        const TerrainCell c{cell[0] + done, cell[1], cell[2]};
        // Cuts the run at page boundaries: 20 cells from x = 37 are read as 11 and then 9.
        const std::size_t len = std::min<std::size_t>(kPageX - c[0] % kPageX, out.size() - done);
        const auto piece = out.subspan(done, len);
        done += len;
        if (const TerrainPage* page = page_at(c)) {
            copy_page_values(*page, page->index_of(c[0], c[1], c[2]), piece);
        } else {
            // The run is known, so a cell without a page is open air, whose value is 0.
            std::fill(piece.begin(), piece.end(), 0u);
        }
    }
    return true;
}

}  // namespace tovek::world
