/*
 * Turns two build gestures into lists of target cells, with no state kept between calls.
 * line_cells puts its ends in one fixed order, walks a unit step at a time along the axis
 * next_axis picks, and flips the list back if the ends were swapped. stencil_cells rounds the yaw
 * to a quarter turn and adds each turned offset to the anchor with overflow checks. Both give
 * nothing rather than a partial list.
 */
#include "net/placement_lines.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovek::net {
namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

u64 distance(std::int64_t from, std::int64_t to) noexcept {
    // Exact even across the whole signed range: the difference of the
    // two's-complement bit patterns.
    return from <= to ? static_cast<u64>(to) - static_cast<u64>(from) : static_cast<u64>(from) - static_cast<u64>(to);
}

// The axis whose next half-step comes first: the smallest (2i + 1) / n,
// compared exactly; x before y before z on a tie.
int next_axis(const std::array<u64, 3>& taken, const std::array<u64, 3>& n) noexcept {
    // Cross-multiplying avoids division. The products fit 128 bits because line_cells has bounded
    // the sum of n below 2^64. With n = {2, 1, 0} the picks are x, y, x: 1/2 beats 1/1, then 1/1
    // beats 3/2.
    int best = -1;
    for (int a = 0; a < 3; ++a) {
        if (taken[a] >= n[a]) continue;
        if (best < 0) {
            best = a;
            continue;
        }
        const u128 lhs = (u128{taken[a]} * 2 + 1) * n[best];
        const u128 rhs = (u128{taken[best]} * 2 + 1) * n[a];
        if (lhs < rhs) best = a;
    }
    return best;
}

}  // namespace

std::optional<std::vector<world::Cell3>> line_cells(const world::Cell3& start, const world::Cell3& end,
                                                    std::uint64_t max_count) {
    // Ties favour x, so walking from the other end could pick different cells: (0,0,0) to (1,1,0)
    // passes (1,0,0), the opposite walk (0,1,0). One fixed direction avoids that.
    const bool reversed = end < start;
    const world::Cell3& from = reversed ? end : start;
    const world::Cell3& to = reversed ? start : end;

    std::array<u64, 3> n{};
    std::array<std::int64_t, 3> step{};
    u128 total = 0;
    for (int a = 0; a < 3; ++a) {
        n[a] = distance(from[a], to[a]);
        step[a] = from[a] < to[a] ? 1 : (from[a] > to[a] ? -1 : 0);
        total += n[a];
    }
    // The line holds total + 1 cells, so total equal to max_count is already one too many. The
    // first test also keeps that + 1 from wrapping.
    if (total >= std::numeric_limits<u64>::max() || total >= max_count) return std::nullopt;

    std::vector<world::Cell3> cells;
    cells.reserve(static_cast<std::size_t>(total) + 1);
    world::Cell3 at = from;
    cells.push_back(at);
    std::array<u64, 3> taken{};
    while (at != to) {
        const int a = next_axis(taken, n);
        at[a] += step[a];
        ++taken[a];
        cells.push_back(at);
    }
    if (reversed) std::reverse(cells.begin(), cells.end());
    return cells;
}

std::optional<std::vector<world::Cell3>> stencil_cells(const defs::BuildStencilDef& stencil,
                                                       const world::Cell3& anchor, float yaw) {
    constexpr float kPi = 3.14159265358979323846f;
    if (stencil.cells.empty() || stencil.cells.size() > 255) return std::nullopt;
    // Checked even for a stencil that does not rotate. The bound keeps quarters within -2 to 2, so
    // the cast below is defined.
    if (!std::isfinite(yaw) || std::fabs(yaw) > kPi) return std::nullopt;

    // Quarter turns, halves away from zero; q & 3 on the two's-complement
    // bits sends a yaw near -pi/2 to 3.
    const float quarters = std::round(yaw / (kPi / 2.0f));
    const std::int32_t q = static_cast<std::int32_t>(quarters) & 3;

    std::vector<world::Cell3> cells;
    cells.reserve(stencil.cells.size());
    for (const defs::CellOffset& c : stencil.cells) {
        // Each turn reads c again, never the x just assigned. Offset (1,0,0) becomes (0,0,-1) for
        // q = 1 and (0,0,1) for q = 3.
        std::int64_t x = c[0], z = c[2];
        if (stencil.rotation == defs::StencilRotation::Cardinal) {
            switch (q) {
                case 1: x = c[2], z = -std::int64_t{c[0]}; break;
                case 2: x = -std::int64_t{c[0]}, z = -std::int64_t{c[2]}; break;
                case 3: x = -std::int64_t{c[2]}, z = c[0]; break;
                default: break;
            }
        }
        const std::array<std::int64_t, 3> offset{x, c[1], z};
        world::Cell3 cell{};
        for (int a = 0; a < 3; ++a)
            if (__builtin_add_overflow(anchor[a], offset[a], &cell[a])) return std::nullopt;
        cells.push_back(cell);
    }
    return cells;
}

}  // namespace tovek::net
