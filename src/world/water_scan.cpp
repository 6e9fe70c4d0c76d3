/*
 * Walks the part of a water tree under a box depth first, driven by a stack of entries that each
 * remember how far they got. WaterColumns::scan checks the box and seeds the stack with the root;
 * each WaterScan::next pops one entry, advances its cursor and pushes back what is left. Interior
 * children and page columns are both taken row by row with x fastest, and page_follows tests page
 * addresses against that same order. Unknown data met on the way empties the stack and clears the
 * clean flag.
 */
#include "world/water_scan.hpp"

#include <algorithm>
#include <bit>
#include <new>

#include "core/assert.hpp"

namespace tovek::world {

namespace {

// Rounds up without adding to v first, which could overflow near the top of the range: v = 17,
// shift = 4 gives 1 + 1 = 2.
std::uint64_t ceil_div_pow2(std::uint64_t v, std::uint32_t shift) noexcept {
    return (v >> shift) + ((v & ((std::uint64_t(1) << shift) - 1)) != 0 ? 1 : 0);
}

// Tree level at which two page coordinates part along one axis.
std::uint32_t parting_level(std::uint64_t a, std::uint64_t b) noexcept {
    // Each level covers three bits of a page coordinate, so the highest differing bit picks the
    // level. Equal coordinates give 0; 7 and 8 differ in four bits, giving (4 + 2) / 3 = 2.
    const auto bits = static_cast<std::uint32_t>(std::bit_width(a ^ b));
    return (bits + 2) / 3;
}

bool page_in_range(std::uint64_t x_extent, std::uint64_t z_extent, const WaterPageAddress& page) noexcept {
    return page.x < x_extent && page.z < z_extent && page.x % kWaterPageSide == 0 && page.z % kWaterPageSide == 0;
}

}  // namespace

std::optional<WaterScan> WaterColumns::scan(const ColumnBox& box) const {
    if (box.x0 >= box.x1 || box.x1 > x_extent || box.z0 >= box.z1 || box.z1 > z_extent) return std::nullopt;
    std::vector<WaterScanEntry> stack;
    try {
        // A step replaces one entry by at most itself and a child one level down, so levels + 1
        // entries suffice and next never has to grow the stack.
        stack.reserve(static_cast<std::size_t>(levels) + 1);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    stack.push_back(WaterScanEntry{root, 0, 0, 0, 0, levels});
    return WaterScan(std::move(stack), box);
}

// Strict order: a page equal to the previous one parts at level 0 on both axes and fails pz > qz,
// so duplicates are refused.
bool WaterColumns::page_follows(std::uint64_t x_extent, std::uint64_t z_extent,
                                const std::optional<WaterPageAddress>& previous,
                                const WaterPageAddress& page) noexcept {
    if (!page_in_range(x_extent, z_extent, page)) return false;
    if (!previous) return true;
    if (!page_in_range(x_extent, z_extent, *previous)) return false;
    const std::uint64_t px = page.x / kWaterPageSide, pz = page.z / kWaterPageSide;
    const std::uint64_t qx = previous->x / kWaterPageSide, qz = previous->z / kWaterPageSide;
    // The axis that parts higher in the tree decides; on a tie z does, as rows of children are the
    // outer loop. In page coordinates (8, 0) follows (0, 7): x parts at level 2, z only at level
    // 1.
    if (parting_level(qx, px) > parting_level(qz, pz)) return px > qx;
    return pz > qz;
}

void WaterScan::abandon() noexcept {
    stack_.clear();
    clean_ = false;
}

WaterScanItem WaterScan::next(const WaterScanMode& mode) {
    if (stack_.empty()) return std::monostate{};
    WaterScanEntry entry = std::move(stack_.back());
    stack_.pop_back();

    switch (entry.node.kind()) {
        case WaterNode::Kind::Empty:
            return std::monostate{};
        case WaterNode::Kind::Unknown:
            abandon();
            return std::monostate{};
        case WaterNode::Kind::Interior: {
            // A child of a level 1 node is one page, 2^4 columns wide; each further level widens
            // it by 2^3.
            const std::uint32_t shift = 3 * entry.level + 1;
            const auto first = [&](std::uint64_t lo, std::uint64_t origin) {
                return (std::max(lo, origin) - origin) >> shift;
            };
            const auto end = [&](std::uint64_t hi, std::uint64_t origin) {
                // A box ending at or before the origin counts as 0 instead of wrapping round. At
                // level 1 with origin 0, a box over x 20 to 40 selects children 1 and 2: 20 >> 4 =
                // 1, and 40 / 16 rounds up to 3.
                return std::min<std::uint64_t>(kWaterFanout, ceil_div_pow2(hi > origin ? hi - origin : 0, shift));
            };
            const std::uint64_t cx0 = first(box_.x0, entry.origin_x), cx1 = end(box_.x1, entry.origin_x);
            const std::uint64_t cz0 = first(box_.z0, entry.origin_z), cz1 = end(box_.z1, entry.origin_z);
            if (cx0 >= cx1 || cz0 >= cz1) return std::monostate{};
            const std::uint64_t width = cx1 - cx0;
            const std::uint64_t count = width * (cz1 - cz0);
            const std::uint64_t cx = cx0 + entry.cursor % width;
            const std::uint64_t cz = cz0 + entry.cursor / width;
            // Copied out before entry is moved below; the copy holds its own reference to the
            // child.
            WaterScanEntry child{entry.node.interior()->children[cz * kWaterFanout + cx],
                                 entry.origin_x + (cx << shift),
                                 entry.origin_z + (cz << shift),
                                 0,
                                 0,
                                 entry.level - 1};
            // The parent goes below the child, so the child's whole subtree is finished before the
            // next sibling. After its last child the parent is not pushed again.
            if (++entry.cursor < count) stack_.push_back(std::move(entry));
            stack_.push_back(std::move(child));
            return std::monostate{};
        }
        case WaterNode::Kind::Page:
            break;
    }

    const WaterPage& page = *entry.node.page();
    if (mode.kind() != WaterScanMode::Kind::Regions) {
        // These modes report whole pages, so an unknown column anywhere in the page ends the scan,
        // even one outside the box.
        if (page.unknown_count != 0) {
            abandon();
            return std::monostate{};
        }
        if (page.regions.empty()) return std::monostate{};
        if (mode.kind() == WaterScanMode::Kind::Pages) return WaterPageAddress{entry.origin_x, entry.origin_z};
        auto frozen = FrozenWaterPage::freeze(std::move(entry.node), entry.origin_x, entry.origin_z, mode.extents());
        TOVEK_ASSERT(frozen.has_value(), "complete frozen water page");
        return std::move(*frozen);
    }

    // The page's overlap with the box, columns numbered x fastest.
    const std::uint64_t x0 = std::max(box_.x0, entry.origin_x);
    const std::uint64_t z0 = std::max(box_.z0, entry.origin_z);
    const std::uint64_t x1 = std::min(box_.x1, entry.origin_x + kWaterPageSide);
    const std::uint64_t z1 = std::min(box_.z1, entry.origin_z + kWaterPageSide);
    if (x0 >= x1 || z0 >= z1) return std::monostate{};
    const std::uint64_t width = x1 - x0;
    const std::uint64_t count = width * (z1 - z0);
    const std::uint32_t c = WaterPage::column_index(x0 + entry.cursor % width, z0 + entry.cursor / width);
    if (page.is_unknown(c)) {
        abandon();
        return std::monostate{};
    }
    const std::span<const WaterRegion> column = page.column(c);
    WaterScanItem item = std::monostate{};
    // A column without regions still costs one step, which yields nothing and moves on to the next
    // column.
    if (entry.region_index < column.size()) item = column[entry.region_index];
    if (++entry.region_index >= column.size()) {
        ++entry.cursor;
        entry.region_index = 0;
    }
    // The page is dropped together with its last item, so finished() may already hold when a
    // region is returned; callers must use the item before testing it.
    if (entry.cursor < count) stack_.push_back(std::move(entry));
    return item;
}

// An empty result may just be a step down the tree; only together with finished() does it mean the
// end.
std::optional<WaterRegion> WaterScan::next_region() {
    WaterScanItem item = next(WaterScanMode::regions());
    if (std::holds_alternative<std::monostate>(item)) return std::nullopt;
    TOVEK_ASSERT(std::holds_alternative<WaterRegion>(item), "internal error: entered unreachable code");
    return std::get<WaterRegion>(item);
}

}  // namespace tovek::world
