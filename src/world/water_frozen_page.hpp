#pragma once
// One page slot taken out of a water tree to be moved into another: either
// known and dry (Empty) or a page without unknown columns, together with
// where it sits and the size of the world it was taken from.

#include <cstdint>
#include <optional>

#include "world/water_node.hpp"

namespace tovek::world {

// The size of a water tree's world: columns along x and z, cells along y.
struct WaterExtents {
    std::uint64_t x = 0;
    std::uint64_t height = 0;
    std::uint64_t z = 0;

    friend bool operator==(const WaterExtents&, const WaterExtents&) = default;
};

struct FrozenWaterPage {
    WaterNode node;  // Empty or Page
    std::uint64_t page_x = 0;
    std::uint64_t page_z = 0;
    std::uint64_t height = 0;
    std::uint64_t identity = 0;  // 0 for Empty
    // In-extent columns of the page along x and z.
    std::uint16_t width = 0;
    std::uint16_t depth = 0;

    // None unless the extents and height are non-zero, the address is
    // 16-aligned inside the extents, and the node is Empty or a page with no
    // unknown column.
    static std::optional<FrozenWaterPage> freeze(WaterNode node, std::uint64_t page_x, std::uint64_t page_z,
                                                 const WaterExtents& extents) noexcept;
};

}  // namespace tovek::world
