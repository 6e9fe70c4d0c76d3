#pragma once
// Declaring a tree-aligned square of a streamed world's water known and dry
// before its pages are installed: the Unknown node that covers the square
// becomes Empty. Every interior node split or copied on the way costs 1,088
// bytes from the caller's allowance.

#include <cstdint>

#include "world/water_columns.hpp"

namespace tovek::world {

struct WaterCover {
    bool covered = false;
    // Bytes of the interior nodes created or copied. On a refusal the nodes
    // already split stay (they describe the same columns), and so does their
    // cost.
    std::uint64_t spent = 0;
    friend bool operator==(const WaterCover&, const WaterCover&) = default;
};

// Covers the square of `target_level` (0 = one page, k = 16 x 8^k columns
// per side) that holds relative column (x, z). Refused when the allowance
// does not pay for the nodes, when a page lies on the way or the square is
// an interior node, or when the column lies outside the extents. The
// complete flag is recomputed after a success.
WaterCover cover(WaterColumns& columns, std::uint64_t x, std::uint64_t z, std::uint32_t target_level,
                 std::uint64_t allowance);

}  // namespace tovek::world
