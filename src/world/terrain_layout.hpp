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

}  // namespace tovek::world::layout
