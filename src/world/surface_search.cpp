/*
 * Walks the terrain tree depth first from an explicit stack, so that a search can stop after each
 * step and resume where it was. start checks the rectangle, charges the stack and pushes the root;
 * each step then pops one entry and either drops it, offers a candidate, or does one child or
 * column of it and pushes the entry back with its counter advanced. Upper layers are visited
 * first, so a high hit found early lets whole lower nodes be dropped unread. The search is
 * finished when the stack runs empty, and best_ is final only then.
 */
#include "world/surface_search.hpp"

#include <algorithm>
#include <utility>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "world/terrain_layout.hpp"
#include "world/unreachable.hpp"

namespace tovek::world {
namespace {

// Rounds up by testing the remainder, which avoids the overflow that a + b - 1 could cause. b must
// not be zero.
core::u128 ceil_div(core::u128 a, core::u128 b) noexcept { return a / b + (a % b != 0); }

}  // namespace

std::uint64_t TerrainSurfaceSearch::stack_bytes(std::uint32_t levels) noexcept {
    // Depth first with one entry per level on the path: never more than L + 1.
    return (std::uint64_t{levels} + 1) * sizeof(Entry);
}

std::optional<TerrainSurfaceSearch> TerrainSurfaceSearch::start(const Terrain& terrain, std::uint64_t x0,
                                                                std::uint64_t z0, std::uint64_t x1, std::uint64_t z1,
                                                                LoadingReservation& reservation) {
    const TerrainCell& e = terrain.extents();
    if (!(x0 < x1 && x1 <= e[0] && z0 < z1 && z1 <= e[2])) return std::nullopt;
    // The reservation covers one search's stack at a time: a caller that
    // runs its searches one after another charges the stack once.
    if (!reservation.grow_to(stack_bytes(terrain.levels()))) return std::nullopt;
    TerrainSurfaceSearch search;
    search.stack_.reserve(std::size_t{terrain.levels()} + 1);
    // The root counts as one entry even when it is Empty: the first step then removes it and the
    // search ends without a hit.
    search.stack_.push_back({terrain.root(), {0, 0, 0}, 0, terrain.levels()});
    search.x0_ = x0;
    search.z0_ = z0;
    search.x1_ = x1;
    search.z1_ = z1;
    search.ceiling_ = e[1];
    return search;
}

// Replaces the best only when the candidate ranks strictly ahead of it. Between different kinds at
// one height the columns are not compared: an Unknown candidate replaces a Solid best even from a
// larger (z, x).
void TerrainSurfaceSearch::offer(const SurfaceHit& c) {
    if (best_) {
        const SurfaceHit& b = *best_;
        if (c.y < b.y) return;
        if (c.y == b.y) {
            if (c.kind != b.kind) {
                if (c.kind != SurfaceHit::Kind::Unknown) return;
            } else if (std::pair(c.z, c.x) >= std::pair(b.z, b.x)) {
                return;
            }
        }
    }
    best_ = c;
}

void TerrainSurfaceSearch::step() {
    if (stack_.empty()) return;
    // Taken off the stack by value, since the handlers below push onto the same vector; an entry
    // with work left is put back by its handler.
    Entry entry = std::move(stack_.back());
    stack_.pop_back();
    const core::u128 reach = core::u128{entry.origin[1]} + layout::node_size(1, entry.level);
    const std::uint64_t top = static_cast<std::uint64_t>(std::min(reach, core::u128{ceiling_}));
    // top is exclusive, so the highest cell inside is top - 1. With the best at y = 63 a node with
    // top 64 is still searched, as it can tie, while one with top 63 is dropped.
    if (best_ && best_->y >= top) return;  // nothing inside can beat the best
    switch (entry.node.kind()) {
        case TerrainNode::Kind::Empty:
            return;
        case TerrainNode::Kind::Unknown:
            // The whole region is one candidate: its highest cell in the smallest column shared
            // with the rectangle, which is the column that wins ties.
            offer({SurfaceHit::Kind::Unknown, 0, 0, std::max(entry.origin[0], x0_), top - 1,
                   std::max(entry.origin[2], z0_)});
            return;
        case TerrainNode::Kind::Interior:
            step_interior(entry, top);
            return;
        case TerrainNode::Kind::Page:
            step_page(entry);
            return;
    }
}

// Handles the child numbered by the entry's counter. The counter runs along x first, then z, then
// down the layers. The ranges depend only on the rectangle, the ceiling and the node, so they come
// out the same on each visit and the counter keeps its meaning.
void TerrainSurfaceSearch::step_interior(Entry& entry, std::uint64_t top) {
    const std::uint32_t k = entry.level;
    TOVEK_ASSERT(k >= 1, kUnreachable);
    const TerrainCell o = entry.origin;
    const core::u128 s = layout::node_size(0, k - 1);
    const core::u128 h = layout::node_size(1, k - 1);
    // Children overlapping the rectangle on one axis: [first, end).
    auto span = [s](std::uint64_t lo, std::uint64_t hi, std::uint64_t at, core::u128& first, core::u128& count) {
        if (hi <= at) return false;
        // At level 1 with the node at 0 and children 16 wide, columns [40, 100) give first = 40 /
        // 16 = 2 and end = 100 / 16 rounded up = 7, so children 2 to 6.
        first = (lo > at ? lo - at : 0) / s;
        const core::u128 end = std::min(ceil_div(hi - at, s), core::u128{8});
        if (end <= first) return false;
        count = end - first;
        return true;
    };
    core::u128 fx, nx, fz, nz;
    if (!span(x0_, x1_, o[0], fx, nx) || !span(z0_, z1_, o[2], fz, nz) || top <= o[1]) return;
    // Layers wholly above the ceiling are left out.
    const core::u128 ny = ceil_div(top - o[1], h);
    const core::u128 layer = nx * nz;
    const core::u128 c = entry.counter;
    if (c >= layer * ny) return;
    // With nx = 5, nz = 2 and ny = 8, counter 13 gives cx = fx + 3, cz = fz + 0 and cy = 8 - 1 - 1
    // = 6, the second layer from the top.
    const core::u128 cx = fx + c % nx;
    const core::u128 cz = fz + (c / nx) % nz;
    const core::u128 cy = ny - 1 - c / layer;
    const TerrainNode& child = entry.node.as_interior()->children[static_cast<std::size_t>(cx + 8 * cy + 64 * cz)];
    // Children that are not Empty lie inside the extents, so their origins fit.
    Entry next{child,
               {static_cast<std::uint64_t>(o[0] + cx * s), static_cast<std::uint64_t>(o[1] + cy * h),
                static_cast<std::uint64_t>(o[2] + cz * s)},
               0,
               k - 1};
    // The parent is dropped along with its last child's turn; next holds its own reference, so the
    // child outlives that.
    const bool more = c + 1 < layer * ny;
    if (more) {
        ++entry.counter;
        stack_.push_back(std::move(entry));
    }
    // Pushed last so that it is visited next: depth first, highest layers first.
    if (!next.node.is_empty()) stack_.push_back(std::move(next));
}

// Handles one column of the page, numbered along x and then z within the overlap with the
// rectangle, and offers at most its topmost solid voxel.
void TerrainSurfaceSearch::step_page(Entry& entry) {
    const TerrainPage& page = *entry.node.as_page();
    const TerrainCell o = entry.origin;
    const PageDims dims = page.dims();
    const std::uint64_t xs = std::max(o[0], x0_), xe = std::min(o[0] + dims.x, x1_);
    const std::uint64_t zs = std::max(o[2], z0_), ze = std::min(o[2] + dims.z, z1_);
    if (xe <= xs || ze <= zs) return;
    const std::uint64_t nx = xe - xs;
    const std::uint64_t columns = nx * (ze - zs);
    const std::uint64_t c = entry.counter;
    if (c >= columns) return;
    const std::uint64_t x = xs + c % nx;
    const std::uint64_t z = zs + c / nx;
    // Voxels below the best cannot win; at its height one still can, by (z, x).
    const std::uint64_t floor = best_ ? std::max(o[1], best_->y) : o[1];
    // The test comes before the decrement: a page 32 high at origin 64 with floor 64 is read from
    // y = 95 down to 64 inclusive.
    for (std::uint64_t y = o[1] + dims.y; y-- > floor;) {
        if (!page.solid_at(x, y, z)) continue;
        const Voxel v = page.voxel(page.index_of(x, y, z));
        offer({SurfaceHit::Kind::Solid, v.value, v.material, x, y, z});
        break;
    }
    if (c + 1 < columns) {
        ++entry.counter;
        stack_.push_back(std::move(entry));
    }
}

}  // namespace tovek::world
