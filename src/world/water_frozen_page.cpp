/*
 * Checks a page slot and its address, then packs the node with its place, identity and in-extent
 * size.
 */
#include "world/water_frozen_page.hpp"

#include "world/water_columns.hpp"

namespace tovek::world {

std::optional<FrozenWaterPage> FrozenWaterPage::freeze(WaterNode node, std::uint64_t page_x, std::uint64_t page_z,
                                                       const WaterExtents& extents) noexcept {
    if (extents.x == 0 || extents.z == 0 || extents.height == 0) return std::nullopt;
    if (page_x >= extents.x || page_z >= extents.z) return std::nullopt;
    if (page_x % kWaterPageSide != 0 || page_z % kWaterPageSide != 0) return std::nullopt;
    std::uint64_t identity = 0;
    if (const WaterPage* page = node.page()) {
        if (page->unknown_count != 0) return std::nullopt;
        // Read here because the node is moved away below.
        identity = page->identity;
    } else if (!node.is_empty()) {
        return std::nullopt;
    }
    FrozenWaterPage frozen;
    frozen.node = std::move(node);
    frozen.page_x = page_x;
    frozen.page_z = page_z;
    frozen.height = extents.height;
    frozen.identity = identity;
    // The result is at most 16, so the cast loses nothing; an extent of 40 with page_x 32 gives 8.
    frozen.width = static_cast<std::uint16_t>(water_page_width(extents.x, page_x));
    frozen.depth = static_cast<std::uint16_t>(water_page_width(extents.z, page_z));
    return frozen;
}

}  // namespace tovek::world
