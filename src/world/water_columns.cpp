/*
 * Answers what is known about water over a world's columns by walking a tree whose interior nodes
 * split a square into 8 by 8 children, down to pages of 16 by 16 columns. An Empty or Unknown node
 * can stand for a whole square at any level, so descents stop early there. Queries trust the
 * stored unknown counts and the complete flag; after the tree changes, refresh_complete has to run
 * before the flag is used again.
 */
#include "world/water_columns.hpp"

#include <algorithm>

namespace tovek::world {

namespace {

// Shift of the child index at interior level k.
constexpr std::uint32_t child_shift(std::uint32_t k) noexcept { return 3 * k + 1; }

// Three bits of each coordinate pick the child, z giving the row: at level 1 the shift is 4, so x
// = 37 and z = 20 give 1 * 8 + 2 = 10.
constexpr std::uint32_t child_index(std::uint64_t x, std::uint64_t z, std::uint32_t k) noexcept {
    const std::uint32_t s = child_shift(k);
    return static_cast<std::uint32_t>(((z >> s) & 7) * 8 + ((x >> s) & 7));
}

// Side of the square a node at level k covers (a page is level 0), which
// reaches 2^64 only for the root of the largest footprints.
constexpr core::u128 node_side(std::uint32_t k) noexcept { return core::u128(1) << (3 * k + 4); }

constexpr std::uint64_t node_origin(std::uint64_t v, std::uint32_t k) noexcept {
    const std::uint32_t bits = 3 * k + 4;
    // A 64-bit shift by 64 would be undefined; a square that wide can only start at 0.
    return bits >= 64 ? 0 : v & ~((std::uint64_t(1) << bits) - 1);
}

std::uint64_t clipped_end(std::uint64_t origin, std::uint32_t k, std::uint64_t extent) noexcept {
    // Added in 128 bits because a square near the top of the range can end at 2^64, which would
    // wrap to 0.
    const core::u128 end = core::u128(origin) + node_side(k);
    return end < extent ? static_cast<std::uint64_t>(end) : extent;
}

}  // namespace

// Counts pages along the longer side, rounding up, then divides by the fanout until one node is
// left. A side of 1000 gives 63 pages, then 8, then 1, so two levels; a side of 16 or less needs
// none, and the root is itself the page slot.
std::uint32_t water_levels(std::uint64_t x_extent, std::uint64_t z_extent) noexcept {
    const std::uint64_t side = std::max(x_extent, z_extent);
    std::uint64_t n = side / kWaterPageSide + (side % kWaterPageSide != 0 ? 1 : 0);
    std::uint32_t levels = 0;
    while (n > 1) {
        n = n / kWaterFanout + (n % kWaterFanout != 0 ? 1 : 0);
        ++levels;
    }
    return levels;
}

std::uint64_t water_page_width(std::uint64_t extent, std::uint64_t page_origin) noexcept {
    const std::uint64_t left = extent > page_origin ? extent - page_origin : 0;
    return std::min(left, kWaterPageSide);
}

WaterColumns WaterColumns::known_dry(std::uint64_t x_extent, std::uint64_t z_extent) noexcept {
    return WaterColumns{WaterNode::empty(), x_extent, z_extent, water_levels(x_extent, z_extent), true};
}

WaterColumns WaterColumns::all_unknown(std::uint64_t x_extent, std::uint64_t z_extent) noexcept {
    return WaterColumns{WaterNode::unknown(), x_extent, z_extent, water_levels(x_extent, z_extent), false};
}

// Returns the page slot, or the Empty or Unknown node above it that covers the column. The
// coordinates are not checked against the extents here.
const WaterNode& WaterColumns::slot_of(std::uint64_t x, std::uint64_t z) const noexcept {
    const WaterNode* node = &root;
    for (std::uint32_t k = levels; k > 0; --k) {
        const WaterInterior* interior = node->interior();
        if (interior == nullptr) break;
        node = &interior->children[child_index(x, z, k)];
    }
    return *node;
}

std::span<const WaterRegion> WaterColumns::regions_of(std::uint64_t x, std::uint64_t z) const noexcept {
    if (x >= x_extent || z >= z_extent) return {};
    const WaterPage* page = slot_of(x, z).page();
    // No regions can mean dry or unknown; is_column_known tells them apart.
    if (page == nullptr) return {};
    return page_regions(*page, x, z);
}

std::span<const WaterRegion> WaterColumns::page_regions(const WaterPage& page, std::uint64_t x,
                                                        std::uint64_t z) noexcept {
    return page.column(WaterPage::column_index(x, z));
}

bool WaterColumns::is_column_known(std::uint64_t x, std::uint64_t z) const noexcept {
    if (x >= x_extent || z >= z_extent) return false;
    if (complete) return true;
    const WaterNode& slot = slot_of(x, z);
    switch (slot.kind()) {
        case WaterNode::Kind::Empty:
            return true;
        case WaterNode::Kind::Page:
            return !slot.page()->is_unknown(WaterPage::column_index(x, z));
        default:
            return false;
    }
}

// Descends only while a node still has unknown children, so the box is the square of the highest
// fully known node on the path. In a page with some unknown columns it shrinks to the one column
// asked for.
std::optional<ColumnBox> WaterColumns::known_box_at(std::uint64_t x, std::uint64_t z) const noexcept {
    if (x >= x_extent || z >= z_extent) return std::nullopt;
    const WaterNode* node = &root;
    std::uint32_t k = levels;
    for (;;) {
        const WaterInterior* interior = node->interior();
        if (interior == nullptr || interior->unknown_children == 0 || k == 0) break;
        node = &interior->children[child_index(x, z, k)];
        --k;
    }
    switch (node->kind()) {
        case WaterNode::Kind::Unknown:
            return std::nullopt;
        case WaterNode::Kind::Page:
            if (node->page()->unknown_count != 0) {
                if (node->page()->is_unknown(WaterPage::column_index(x, z))) return std::nullopt;
                return ColumnBox{x, z, x + 1, z + 1};
            }
            break;
        default:
            break;
    }
    // k is the level where the descent stopped: a known page at x = 37 spans 32 to 48, or 32 to 40
    // when the extent is 40.
    const std::uint64_t ox = node_origin(x, k);
    const std::uint64_t oz = node_origin(z, k);
    return ColumnBox{ox, oz, clipped_end(ox, k, x_extent), clipped_end(oz, k, z_extent)};
}

// Recurses into just the children the box overlaps and stops at the first that fails. A page is
// judged as a whole, so an unknown column counts even if it lies outside the box.
bool WaterColumns::box_known(const WaterNode& node, std::uint64_t origin_x, std::uint64_t origin_z,
                             std::uint32_t level, const ColumnBox& box) noexcept {
    switch (node.kind()) {
        case WaterNode::Kind::Empty:
            return true;
        case WaterNode::Kind::Unknown:
            return false;
        case WaterNode::Kind::Page:
            return node.page()->unknown_count == 0;
        case WaterNode::Kind::Interior:
            break;
    }
    const WaterInterior& interior = *node.interior();
    if (interior.unknown_children == 0) return true;
    if (level == 0) return false;  // an interior node never sits at page level
    const std::uint32_t shift = child_shift(level);
    const auto first = [&](std::uint64_t lo, std::uint64_t origin) {
        return (std::max(lo, origin) - origin) >> shift;
    };
    // Exclusive, rounded up and capped at the fanout: at level 1 from origin 0, a box from 20 to
    // 50 gives first 1 and last 4, so children 1 to 3 are checked.
    const auto last = [&](std::uint64_t hi, std::uint64_t origin) {
        const std::uint64_t span = hi > origin ? hi - origin : 0;
        const std::uint64_t side = std::uint64_t(1) << shift;
        return std::min<std::uint64_t>(kWaterFanout, span / side + (span % side != 0 ? 1 : 0));
    };
    const std::uint64_t cx0 = first(box.x0, origin_x);
    const std::uint64_t cx1 = last(box.x1, origin_x);
    const std::uint64_t cz0 = first(box.z0, origin_z);
    const std::uint64_t cz1 = last(box.z1, origin_z);
    for (std::uint64_t cz = cz0; cz < cz1; ++cz) {
        for (std::uint64_t cx = cx0; cx < cx1; ++cx) {
            const WaterNode& child = interior.children[cz * kWaterFanout + cx];
            if (!box_known(child, origin_x + (cx << shift), origin_z + (cz << shift), level - 1, box)) return false;
        }
    }
    return true;
}

// Reads the root alone, so it relies on the unknown counts in the tree being up to date.
bool WaterColumns::refresh_complete() noexcept {
    switch (root.kind()) {
        case WaterNode::Kind::Empty:
            complete = true;
            break;
        case WaterNode::Kind::Unknown:
            complete = false;
            break;
        case WaterNode::Kind::Page:
            complete = root.page()->unknown_count == 0;
            break;
        case WaterNode::Kind::Interior:
            complete = root.interior()->unknown_children == 0;
            break;
    }
    return complete;
}

WaterRegionIter::WaterRegionIter(const WaterNode& root) noexcept {
    // Only interiors and pages go on the stack, which is why next may take a node without an
    // interior to be a page.
    if (root.interior() != nullptr || root.page() != nullptr) stack_[depth_++] = Frame{&root, 0};
}

std::optional<std::span<const WaterRegion>> WaterRegionIter::next() noexcept {
    while (depth_ > 0) {
        Frame& top = stack_[depth_ - 1];
        if (const WaterInterior* interior = top.node->interior()) {
            bool pushed = false;
            while (top.next < kWaterChildren) {
                // The index moves on before the child is pushed, so the parent later resumes at
                // the following child.
                const WaterNode& child = interior->children[top.next++];
                if (child.interior() != nullptr || child.page() != nullptr) {
                    if (depth_ < kMaxDepth) stack_[depth_++] = Frame{&child, 0};
                    pushed = true;
                    break;
                }
            }
            if (!pushed) --depth_;
            continue;
        }
        const WaterPage& page = *top.node->page();
        while (top.next < kWaterPageColumns) {
            const std::span<const WaterRegion> column = page.column(top.next++);
            if (!column.empty()) return column;
        }
        --depth_;
    }
    return std::nullopt;
}

}  // namespace tovek::world
