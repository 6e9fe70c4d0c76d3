#pragma once
// Incremental walks over a box of a water tree: one small step per call, so
// the renderer, the map region loader and the export can spread the work
// over frames. A scan holds its own references to the nodes it has yet to
// visit, so the scanned tree may change meanwhile without affecting it.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "world/water_columns.hpp"
#include "world/water_frozen_page.hpp"

namespace tovek::world {

// What each step of a scan yields.
class WaterScanMode {
public:
    enum class Kind : std::uint8_t {
        Regions,  // every region of the box's columns
        Pages,    // the address of every page holding water
        Slots,    // every page holding water, frozen
    };
    static WaterScanMode regions() noexcept { return WaterScanMode(Kind::Regions, {}); }
    static WaterScanMode pages() noexcept { return WaterScanMode(Kind::Pages, {}); }
    // The extents must be those of the scanned tree.
    static WaterScanMode slots(const WaterExtents& extents) noexcept { return WaterScanMode(Kind::Slots, extents); }

    Kind kind() const noexcept { return kind_; }
    const WaterExtents& extents() const noexcept { return extents_; }

private:
    WaterScanMode(Kind kind, const WaterExtents& extents) noexcept : kind_(kind), extents_(extents) {}
    Kind kind_;
    WaterExtents extents_;
};

// Nothing (progress only, or the end), a region, a page address or a page.
using WaterScanItem = std::variant<std::monostate, WaterRegion, WaterPageAddress, FrozenWaterPage>;

struct WaterScanEntry {
    WaterNode node;
    std::uint64_t origin_x = 0;
    std::uint64_t origin_z = 0;
    std::uint64_t cursor = 0;        // next child, or next column of the page
    std::uint64_t region_index = 0;  // next region of the current column
    std::uint32_t level = 0;
};

class WaterScan {
public:
    // Made by WaterColumns::scan.
    WaterScan(std::vector<WaterScanEntry> stack, const ColumnBox& box) noexcept
        : stack_(std::move(stack)), box_(box) {}

    // One step: one pop and at most two pushes. The scan is finished when a
    // step yields nothing and finished() holds; meeting an unknown column
    // abandons it (finished, not clean).
    WaterScanItem next(const WaterScanMode& mode);
    // next in Regions mode.
    std::optional<WaterRegion> next_region();

    bool finished() const noexcept { return stack_.empty(); }
    // True until the scan met data it could not report.
    bool clean() const noexcept { return clean_; }
    const ColumnBox& box() const noexcept { return box_; }
    std::size_t depth() const noexcept { return stack_.size(); }

private:
    void abandon() noexcept;

    std::vector<WaterScanEntry> stack_;
    ColumnBox box_;
    bool clean_ = true;
};

}  // namespace tovek::world
