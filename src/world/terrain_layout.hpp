#pragma once
// The geometry of the terrain tree: a node at level k covers
// 16*8^k x 32*8^k x 16*8^k cells at a multiple of that size, and its 512
// children are numbered x fastest, then y, then z.

#include <cstdint>

#include "core/numeric.hpp"
#include "world/terrain_page.hpp"

namespace tovek::world::layout {

// log2 of a level-k node's size along an axis (0 = x, 1 = y, 2 = z).
constexpr std::uint32_t size_shift(int axis, std::uint32_t level) noexcept {
    return (axis == 1 ? 5u : 4u) + 3u * level;
}
// A level-k node's size; 128-bit because the top level of the largest worlds
// is wider than 64 bits.
constexpr core::u128 node_size(int axis, std::uint32_t level) noexcept {
    return core::u128{1} << size_shift(axis, level);
}
// The child of a level-k node (k >= 1) that holds the cell.
inline std::uint32_t child_slot(const TerrainCell& c, std::uint32_t level) noexcept {
    const std::uint32_t s = 3 * level;
    return static_cast<std::uint32_t>(((c[0] >> (s + 1)) & 7) | (((c[1] >> (s + 2)) & 7) << 3) |
                                      (((c[2] >> (s + 1)) & 7) << 6));
}
inline std::uint32_t slot_x(std::uint32_t slot) noexcept { return slot & 7; }
inline std::uint32_t slot_y(std::uint32_t slot) noexcept { return (slot >> 3) & 7; }
inline std::uint32_t slot_z(std::uint32_t slot) noexcept { return slot >> 6; }
// The origin of child `slot` of the level-k node (k >= 1) at `origin`. Only
// children inside the extents hold anything, and their origins fit 64 bits.
inline TerrainCell child_origin(const TerrainCell& origin, std::uint32_t level, std::uint32_t slot) noexcept {
    return {origin[0] + (std::uint64_t{slot_x(slot)} << size_shift(0, level - 1)),
            origin[1] + (std::uint64_t{slot_y(slot)} << size_shift(1, level - 1)),
            origin[2] + (std::uint64_t{slot_z(slot)} << size_shift(2, level - 1))};
}

inline bool page_aligned(const TerrainCell& o) noexcept {
    return o[0] % kPageX == 0 && o[1] % kPageY == 0 && o[2] % kPageZ == 0;
}
// The origin of the page slot holding the cell.
inline TerrainCell slot_origin(const TerrainCell& c) noexcept {
    return {c[0] & ~std::uint64_t{kPageX - 1}, c[1] & ~std::uint64_t{kPageY - 1}, c[2] & ~std::uint64_t{kPageZ - 1}};
}
// Dimensions of the page slot at an origin, clipped at the far edges (0 on
// an axis where the origin lies outside).
inline PageDims slot_dims(const TerrainCell& extents, const TerrainCell& o) noexcept {
    auto clip = [](std::uint64_t extent, std::uint64_t origin, std::uint64_t size) {
        return static_cast<std::uint8_t>(extent > origin ? (extent - origin < size ? extent - origin : size) : 0);
    };
    return {clip(extents[0], o[0], kPageX), clip(extents[1], o[1], kPageY), clip(extents[2], o[2], kPageZ)};
}

}  // namespace tovek::world::layout
