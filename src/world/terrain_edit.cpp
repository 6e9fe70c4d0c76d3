// Writes into the terrain tree: one copy-on-write descent per page slot that
// copies shared nodes, creates nodes and pages in open space, keeps every
// subtree counter exact and folds what became empty.

#include <algorithm>

#include "core/assert.hpp"
#include "world/terrain.hpp"
#include "world/shared_handle.hpp"
#include "world/terrain_layout.hpp"
#include "world/unreachable.hpp"

namespace tovek::world {
namespace {

struct Contribution {
    std::uint64_t bytes = 0;
    std::uint64_t pages = 0;
    std::uint64_t needing = 0;
};

Contribution contribution_of(const TerrainNode& node) {
    if (const TerrainInterior* in = node.as_interior()) return {in->resident_bytes, in->pages, in->pages_needing_compaction};
    if (const TerrainPage* page = node.as_page()) return {page->byte_size(), 1, page->needs_compaction() ? 1u : 0u};
    return {};
}

// One piece of a run: the cells of the run that fall in one page slot.
struct Piece {
    TerrainCell cell;   // its first cell
    PageDims dims;      // the slot's dimensions
    std::size_t from;   // its place in the run
    std::size_t length;
};

// Cuts a run of n cells along +x at the page slots and calls f per piece.
template <class F>
void for_each_piece(const Terrain& t, const TerrainCell& start, std::size_t n, F f) {
    std::size_t done = 0;
    while (done < n) {
        const TerrainCell cell{start[0] + done, start[1], start[2]};
        const PageDims dims = t.slot_dims(layout::slot_origin(cell));
        const std::size_t len = std::min<std::size_t>(dims.x - cell[0] % kPageX, n - done);
        f(Piece{cell, dims, done, len});
        done += len;
    }
}

}  // namespace

std::int64_t Terrain::edit_node(TerrainNode& node, std::uint32_t level, const TerrainCell& cell, PageDims dims,
                                void (*leaf)(TerrainPage&, void*), void* leaf_context) {
    if (level > 0) {
        if (node.is_empty()) node = TerrainNode::interior(std::make_shared<TerrainInterior>());
        auto* handle = node.interior_handle();
        TOVEK_ASSERT(handle != nullptr, kUnreachable);
        if (!sole_holder(*handle)) *handle = std::make_shared<TerrainInterior>(**handle);
        TerrainInterior& in = **handle;
        TerrainNode& child = in.children[layout::child_slot(cell, level)];
        const Contribution before = contribution_of(child);
        const std::int64_t change = edit_node(child, level - 1, cell, dims, leaf, leaf_context);
        const Contribution after = contribution_of(child);
        in.resident_bytes = in.resident_bytes - before.bytes + after.bytes;
        in.pages = in.pages - before.pages + after.pages;
        in.pages_needing_compaction = in.pages_needing_compaction - before.needing + after.needing;
        if (in.pages == 0 && in.unknown_children == 0) node = TerrainNode::empty();
        return change;
    }
    if (node.is_empty()) node = TerrainNode::page(std::make_shared<TerrainPage>(TerrainPage::create(dims)));
    auto* handle = node.page_handle();
    TOVEK_ASSERT(handle != nullptr, kUnreachable);
    // The payload the total counts is the one of the page as it stood, before
    // a dense copy (which may carry more) replaced it.
    const std::uint64_t before = (*handle)->material_payload();
    if (!sole_holder(*handle)) *handle = std::make_shared<TerrainPage>((*handle)->clone_dense());
    TerrainPage& page = **handle;
    leaf(page, leaf_context);
    std::uint64_t after = page.material_payload();
    if (page.occupied() == 0) {
        // The page leaves the tree with whatever materials its air cells had.
        node = TerrainNode::empty();
        after = 0;
    }
    return static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before);
}

void Terrain::add_payload(std::int64_t change) {
    const auto total = change >= 0 ? core::checked_add(material_payload_, static_cast<std::uint64_t>(change))
                                   : core::checked_sub(material_payload_, static_cast<std::uint64_t>(-change));
    TOVEK_ASSERT(total.has_value(), "material payload accounting");
    material_payload_ = *total;
}

void Terrain::write_values(const TerrainCell& start, std::span<const std::uint32_t> values, std::uint16_t material) {
    struct Leaf {
        std::uint32_t index;
        std::span<const std::uint32_t> values;
        std::uint16_t material;
    };
    for_each_piece(*this, start, values.size(), [&](const Piece& p) {
        const auto piece = values.subspan(p.from, p.length);
        const TerrainNode* node = walk(p.cell);
        std::uint32_t index = 0;
        if (const TerrainPage* page = node->as_page()) {
            index = page->index_of(p.cell[0], p.cell[1], p.cell[2]);
            if (page->values_equal(index, piece) &&
                page->materials_all(index, static_cast<std::uint32_t>(p.length), material))
                return;
        } else {
            // Open stays open; the caller guarantees no value lands on Unknown.
            if (std::all_of(piece.begin(), piece.end(), [](std::uint32_t v) { return v == 0; })) return;
            index = static_cast<std::uint32_t>(p.cell[0] % kPageX) +
                    p.dims.x * (static_cast<std::uint32_t>(p.cell[1] % kPageY) +
                                p.dims.y * static_cast<std::uint32_t>(p.cell[2] % kPageZ));
        }
        Leaf ctx{index, piece, material};
        add_payload(edit_node(root_, levels_, p.cell, p.dims, [](TerrainPage& page, void* c) {
            const auto& leaf = *static_cast<Leaf*>(c);
            page.write_values(leaf.index, leaf.values, leaf.material);
        }, &ctx));
    });
}

void Terrain::write_materials(const TerrainCell& start, std::span<const std::uint16_t> materials) {
    struct Leaf {
        std::uint32_t index;
        std::span<const std::uint16_t> materials;
    };
    for_each_piece(*this, start, materials.size(), [&](const Piece& p) {
        const auto piece = materials.subspan(p.from, p.length);
        const TerrainPage* page = walk(p.cell)->as_page();
        if (!page) return;
        const std::uint32_t index = page->index_of(p.cell[0], p.cell[1], p.cell[2]);
        if (page->materials_equal(index, piece)) return;
        Leaf ctx{index, piece};
        add_payload(edit_node(root_, levels_, p.cell, p.dims, [](TerrainPage& page, void* c) {
            const auto& leaf = *static_cast<Leaf*>(c);
            page.write_materials(leaf.index, leaf.materials);
        }, &ctx));
    });
}

bool Terrain::compact_page_at(const TerrainCell& origin) {
    if (!layout::page_aligned(origin) || !contains(origin)) return false;
    const TerrainNode* node = walk(origin);
    if (node->is_unknown()) return false;
    const TerrainPage* page = node->as_page();
    if (!page || !page->needs_compaction()) return true;
    add_payload(edit_node(root_, levels_, origin, page->dims(), [](TerrainPage& page, void*) { page.compact(); },
                          nullptr));
    return true;
}

std::optional<std::uint64_t> Terrain::compaction_bytes(const TerrainCell& origin) const noexcept {
    if (!layout::page_aligned(origin) || !contains(origin)) return std::nullopt;
    const TerrainPage* page = walk(origin)->as_page();
    if (!page) return std::nullopt;
    if (!page->needs_compaction()) return std::uint64_t{0};
    const std::uint64_t v = page->voxel_count();
    // The copies of the path, the sort keys and the largest compact form.
    const auto path = core::checked_mul(std::uint64_t{levels_}, kInteriorBytes);
    if (!path) return std::nullopt;
    return core::checked_add(*path, 20 * v + 2 * std::uint64_t{page->dims().rows()} + 176);
}

}  // namespace tovek::world
