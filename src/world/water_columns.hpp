#pragma once
// The water half of the world: for every (x, z) column of the footprint an
// ordered list of water regions, or "unknown" while the column has not been
// loaded. Coordinates here are relative to the world's minimum corner.

#include <cstdint>
#include <optional>
#include <span>

#include "world/water_node.hpp"
#include "world/water_region.hpp"

namespace tovek::world {

// A rectangle of columns, max exclusive.
struct ColumnBox {
    std::uint64_t x0 = 0;
    std::uint64_t z0 = 0;
    std::uint64_t x1 = 0;
    std::uint64_t z1 = 0;

    friend bool operator==(const ColumnBox&, const ColumnBox&) = default;
};

// The first column of a page: multiples of 16.
struct WaterPageAddress {
    std::uint64_t x = 0;
    std::uint64_t z = 0;

    friend bool operator==(const WaterPageAddress&, const WaterPageAddress&) = default;
};

class WaterScan;  // world/water_scan.hpp

// Number of interior levels above the pages for a footprint: how often the
// page count per side must be divided by 8 (rounding up) to reach one.
std::uint32_t water_levels(std::uint64_t x_extent, std::uint64_t z_extent) noexcept;

// Columns of a page that lie inside the extents, per axis.
std::uint64_t water_page_width(std::uint64_t extent, std::uint64_t page_origin) noexcept;

struct WaterColumns {
    WaterNode root;
    std::uint64_t x_extent = 0;
    std::uint64_t z_extent = 0;
    std::uint32_t levels = 0;
    // No column anywhere is unknown.
    bool complete = true;

    // Every column known and dry.
    static WaterColumns known_dry(std::uint64_t x_extent, std::uint64_t z_extent) noexcept;
    // Every column unknown.
    static WaterColumns all_unknown(std::uint64_t x_extent, std::uint64_t z_extent) noexcept;

    // The node slot holding column (x, z): an Empty, Unknown or Page node.
    const WaterNode& slot_of(std::uint64_t x, std::uint64_t z) const noexcept;

    // Regions of relative column (x, z); empty for an unknown, dry or
    // outside column.
    std::span<const WaterRegion> regions_of(std::uint64_t x, std::uint64_t z) const noexcept;
    // Regions of one column of a page (x and z taken mod 16).
    static std::span<const WaterRegion> page_regions(const WaterPage& page, std::uint64_t x,
                                                     std::uint64_t z) noexcept;
    bool is_column_known(std::uint64_t x, std::uint64_t z) const noexcept;
    // The largest tree-aligned square around a column whose columns are all
    // known, clipped to the extents.
    std::optional<ColumnBox> known_box_at(std::uint64_t x, std::uint64_t z) const noexcept;
    // Whether every column of the box under the node (origin at level) is
    // known. A page answers for all of its columns, not just the box's.
    static bool box_known(const WaterNode& node, std::uint64_t origin_x, std::uint64_t origin_z,
                          std::uint32_t level, const ColumnBox& box) noexcept;
    // The same from the root.
    bool box_known(const ColumnBox& box) const noexcept { return box_known(root, 0, 0, levels, box); }

    // A step-by-step scan of the columns of a box (relative, max exclusive);
    // none for an empty box or one that leaves the extents. Needs
    // world/water_scan.hpp.
    std::optional<WaterScan> scan(const ColumnBox& box) const;
    // Whether page, and previous when given, are 16-aligned inside the
    // extents and page comes strictly after previous in scan order.
    static bool page_follows(std::uint64_t x_extent, std::uint64_t z_extent,
                             const std::optional<WaterPageAddress>& previous, const WaterPageAddress& page) noexcept;

    // Edits: each makes the path to one page private, changes the page slot
    // and repairs and collapses the nodes on the way back up.

    // Column (x, z), inside the extents, becomes known and holds exactly the
    // given regions (validated by the caller: footprint the column itself,
    // bottom * 256 < top <= height * 256, opacity not 0, sorted, not
    // overlapping). Returns and stores the new complete flag.
    bool set_column_regions(std::uint64_t x, std::uint64_t z, std::span<const WaterRegion> regions);
    // The page at (page_x, page_z), multiples of 16 inside the extents,
    // takes a complete page built by a loader, identity included.
    void store_page(std::uint64_t page_x, std::uint64_t page_z, WaterPage content);
    // Puts a node into the page slot at (page_x, page_z).
    void place_page(std::uint64_t page_x, std::uint64_t page_z, WaterNode node);
    // Recomputes the complete flag from the root and returns it.
    bool refresh_complete() noexcept;

    // Trees compare by value; extents, levels and the complete flag too.
    friend bool operator==(const WaterColumns&, const WaterColumns&) = default;
};

// Walks, depth first, the region list of every column that holds at least
// one region: pages in child order, columns in index order. Reads the tree
// without holding references: the tree must outlive the walk unchanged.
class WaterRegionIter {
public:
    explicit WaterRegionIter(const WaterNode& root) noexcept;
    std::optional<std::span<const WaterRegion>> next() noexcept;

private:
    struct Frame {
        const WaterNode* node;
        std::uint32_t next;  // next child or column
    };
    // One frame per level: levels never exceed 20 for 64-bit extents.
    static constexpr std::size_t kMaxDepth = 24;
    std::array<Frame, kMaxDepth> stack_{};
    std::size_t depth_ = 0;
};

}  // namespace tovek::world
