// Every change to a water tree: one descent that makes the path to a page
// slot private, expands uniform nodes on the way down, changes the slot, and
// on the way back up keeps every interior node's counts exact and folds
// nodes that became uniform back into a single Empty or Unknown slot.

#include <algorithm>

#include "core/assert.hpp"
#include "world/unreachable.hpp"
#include "world/water_columns.hpp"

namespace tovek::world {

namespace {

struct Extents {
    std::uint64_t x;
    std::uint64_t z;
};

// The descent to the page slot at (px, pz) below a slot of level k.
template <class PageStep>
void descend(WaterNode& slot, std::uint32_t k, std::uint64_t px, std::uint64_t pz, const Extents& extents,
             PageStep& page_step) {
    if (k == 0) {
        page_step(slot);
        return;
    }
    if (slot.is_empty() || slot.is_unknown()) {
        slot = expand_uniform(slot.kind(), k, px, pz, extents.x, extents.z);
    } else {
        TOVEK_ASSERT(slot.interior() != nullptr, kUnreachable);
    }
    WaterInterior& node = slot.private_interior();
    const std::uint32_t shift = 3 * k + 1;
    WaterNode& child = node.children[((pz >> shift) & 7) * 8 + ((px >> shift) & 7)];
    remove_child_share(node, water_child_share(child));
    descend(child, k - 1, px, pz, extents, page_step);
    add_child_share(node, water_child_share(child));
    if (node.known_children == 0) {
        slot = WaterNode::unknown();
    } else if (node.non_empty_children == 0) {
        slot = WaterNode::empty();
    }
}

// A page slot whose columns inside the extents are all unknown is stored as
// Unknown; one that is all known and dry as Empty.
void collapse_page(WaterNode& slot, std::uint64_t in_extent_columns) {
    const WaterPage& page = *slot.page();
    if (page.unknown_count == in_extent_columns) {
        slot = WaterNode::unknown();
    } else if (page.unknown_count == 0 && page.regions.empty()) {
        slot = WaterNode::empty();
    }
}

std::uint64_t in_extent_columns(std::uint64_t px, std::uint64_t pz, const Extents& extents) noexcept {
    return water_page_width(extents.x, px) * water_page_width(extents.z, pz);
}

// A fresh page for a uniform slot: no regions, and every in-extent column
// unknown when the slot was Unknown.
WaterNode fresh_page(WaterNode::Kind kind, std::uint64_t px, std::uint64_t pz, const Extents& extents) {
    WaterPage page;
    page.identity = next_water_page_identity();
    if (kind == WaterNode::Kind::Unknown) {
        const std::uint64_t width = water_page_width(extents.x, px);
        const std::uint64_t depth = water_page_width(extents.z, pz);
        for (std::uint64_t z = 0; z < depth; ++z) {
            for (std::uint64_t x = 0; x < width; ++x) {
                const std::uint32_t c = WaterPage::column_index(x, z);
                page.unknown_mask[c / 64] |= std::uint64_t(1) << (c % 64);
            }
        }
        page.unknown_count = width * depth;
    }
    return WaterNode::make_page(std::move(page));
}

void check_page_address(const WaterColumns& columns, std::uint64_t px, std::uint64_t pz) {
    TOVEK_ASSERT(px % kWaterPageSide == 0 && pz % kWaterPageSide == 0 && px < columns.x_extent &&
                     pz < columns.z_extent,
                 "water page address");
}

}  // namespace

bool WaterColumns::set_column_regions(std::uint64_t x, std::uint64_t z, std::span<const WaterRegion> regions) {
    TOVEK_ASSERT(x < x_extent && z < z_extent, "water column inside the extents");
    const Extents extents{x_extent, z_extent};
    const std::uint64_t px = x & ~(kWaterPageSide - 1);
    const std::uint64_t pz = z & ~(kWaterPageSide - 1);
    auto step = [&](WaterNode& slot) {
        if (slot.is_empty() || slot.is_unknown()) {
            slot = fresh_page(slot.kind(), px, pz, extents);
        } else {
            TOVEK_ASSERT(slot.page() != nullptr, kUnreachable);
        }
        WaterPage& page = slot.private_page();
        page.identity = next_water_page_identity();
        const std::uint32_t c = WaterPage::column_index(x, z);
        if (page.is_unknown(c)) {
            page.unknown_mask[c / 64] &= ~(std::uint64_t(1) << (c % 64));
            --page.unknown_count;
        }
        const std::uint64_t start = c == 0 ? 0 : page.column_ends[c - 1];
        const std::uint64_t old_count = page.column_ends[c] - start;
        // Resize the column's slice in place (one move of the later
        // columns), then overwrite it.
        const auto at = [&](std::uint64_t i) { return page.regions.begin() + static_cast<std::ptrdiff_t>(i); };
        if (regions.size() > old_count) {
            page.regions.insert(at(start + old_count), regions.size() - old_count, WaterRegion{});
        } else if (regions.size() < old_count) {
            page.regions.erase(at(start + regions.size()), at(start + old_count));
        }
        std::copy(regions.begin(), regions.end(), at(start));
        if (regions.size() != old_count) {
            // Unsigned wrap-around gives the right ends for a shrinking column.
            const std::uint64_t delta = regions.size() - old_count;
            for (std::uint32_t i = c; i < kWaterPageColumns; ++i) page.column_ends[i] += delta;
        }
        collapse_page(slot, in_extent_columns(px, pz, extents));
    };
    descend(root, levels, px, pz, extents, step);
    return refresh_complete();
}

void WaterColumns::store_page(std::uint64_t page_x, std::uint64_t page_z, WaterPage content) {
    check_page_address(*this, page_x, page_z);
    const Extents extents{x_extent, z_extent};
    auto step = [&](WaterNode& slot) {
        TOVEK_ASSERT(slot.interior() == nullptr, kUnreachable);
        // The old content, its region list and its charge go with the old
        // node; the stored page keeps the loader's identity.
        slot = WaterNode::make_page(std::move(content));
        collapse_page(slot, in_extent_columns(page_x, page_z, extents));
    };
    descend(root, levels, page_x, page_z, extents, step);
}

void WaterColumns::place_page(std::uint64_t page_x, std::uint64_t page_z, WaterNode node) {
    check_page_address(*this, page_x, page_z);
    auto step = [&](WaterNode& slot) { slot = std::move(node); };
    descend(root, levels, page_x, page_z, Extents{x_extent, z_extent}, step);
}

}  // namespace tovek::world
