/*
 * Finds the cloud puffs inside a box by walking grid cells in 128-bit fixed point, where 2^32 is
 * one world cell and zero is the world's minimum corner. cloud_grid_sample validates the input,
 * clips the box and picks a stride that fits the budget, storing it all in a CloudGridWalk.
 * cloud_grid_cover then advances walk.next through that plan, hashing each index into a jittered
 * position, and returns at the first puff inside the box. Callers repeat it on the same walk until
 * it returns none.
 */
#include "sim/cloud_grid.hpp"

#include <algorithm>
#include <cmath>

#include "sim/weather_hash.hpp"

namespace tovek::sim {
namespace {

using core::i128;

constexpr i128 kUnit = i128{1} << 32;

// Division in C++ truncates towards zero, so a negative inexact quotient needs one step down: -7
// by 4 gives -2, not -1. Grid indices can be negative, which makes this matter.
i128 floor_div(i128 a, i128 b) noexcept {
    i128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

i128 ceil_div(i128 a, i128 b) noexcept {
    i128 q = a / b;
    if ((a % b != 0) && ((a < 0) == (b < 0))) ++q;
    return q;
}

i128 fixed(double v) noexcept { return core::saturating_cast<i128>(std::round(v)); }

// Where a box corner lies relative to the world's minimum corner.
i128 relative_fixed(std::int64_t cell, float offset, std::int64_t corner) noexcept {
    // The cell difference is widened before subtracting, since two 64-bit cells can lie further
    // apart than 64 bits hold.
    return (static_cast<i128>(cell) - corner) * kUnit + fixed(static_cast<double>(offset) * 0x1p32);
}

struct AxisPlace {
    std::int64_t cell;
    float fraction;
};

// Cell and fraction of a fixed-point coordinate; none outside the i64 range.
std::optional<AxisPlace> place(std::int64_t origin, i128 x) noexcept {
    // The shift rounds down, so the low 32 bits are a non-negative fraction for negative x too.
    i128 cell = static_cast<i128>(origin) + (x >> 32);
    auto fraction = static_cast<float>(static_cast<double>(static_cast<std::uint64_t>(x) & 0xFFFFFFFFu) * 0x1p-32);
    // Narrowing to float can round a fraction up to 1. For x = -1 the cell is -1 and the fraction
    // 1 - 2^-32 becomes 1.0f, so it is carried to cell 0, fraction 0.
    if (fraction == 1.0f) {
        cell += 1;
        fraction = 0.0f;
    }
    const auto c = core::checked_cast<std::int64_t>(cell);
    if (!c) return std::nullopt;
    return AxisPlace{*c, fraction};
}

}  // namespace

std::optional<CloudGridWalk> cloud_grid_sample(const world::WorldBounds& bounds, const CloudDeck& clouds,
                                               const std::array<core::i128, 2>& cloud_offset, std::uint32_t seed,
                                               const world::Position& box_min, const world::Position& box_max,
                                               std::uint64_t budget) noexcept {
    if (!(clouds.spacing > 0.0f && std::isfinite(clouds.spacing))) return std::nullopt;
    // A zero budget must be refused here: a box containing index 0 on both axes keeps one cell at
    // any stride, and the loop below would never end.
    if (!(clouds.span > 0.0f && std::isfinite(clouds.span)) || budget == 0) return std::nullopt;
    const i128 limit96 = i128{1} << 96;
    const i128 spacing = fixed(static_cast<double>(clouds.spacing) * 0x1p32);
    const i128 half = fixed(static_cast<double>(clouds.span) * 0x1p31);
    // These bounds leave room in 128 bits for later products, such as the spacing times a 24-bit
    // jitter.
    if (spacing < 1 || spacing >= limit96 || half < 1 || half >= limit96) return std::nullopt;
    const i128 limit97 = i128{1} << 97;
    for (i128 v : cloud_offset)
        if (v >= limit97 || v <= -limit97) return std::nullopt;
    const world::Position floor{bounds.min, {0.0f, 0.0f, 0.0f}};
    const auto deck = floor.translate({0.0, static_cast<double>(clouds.height), 0.0});
    if (!deck) return std::nullopt;

    CloudGridWalk walk;
    walk.offset = cloud_offset;
    walk.spacing = spacing;
    walk.half = half;
    walk.origin = bounds.min;
    walk.deck = *deck;
    walk.seed = seed;
    std::array<i128, 2> i0{}, i1{};
    for (int a = 0; a < 2; ++a) {
        const int axis = a == 0 ? 0 : 2;
        const std::int64_t corner = bounds.min[axis];
        walk.extent[a] = (static_cast<i128>(bounds.max[axis]) - corner) * kUnit;
        // The box is clipped to the world widened by half a span on each side, the margin over
        // which puffs fade.
        walk.lo[a] = std::max(relative_fixed(box_min.cell[axis], box_min.offset[axis], corner), -half);
        walk.hi[a] = std::min(relative_fixed(box_max.cell[axis], box_max.offset[axis], corner), walk.extent[a] + half);
        if (walk.lo[a] >= walk.hi[a]) return std::nullopt;
        // Jitter moves a puff forward by less than one spacing, so index i covers one spacing
        // upward from its grid point. With spacing 4, offset 0 and a box from 6 to 13, indices 1
        // up to but excluding 4 are needed.
        i0[a] = floor_div(walk.lo[a] - cloud_offset[a], spacing);
        i1[a] = ceil_div(walk.hi[a] - cloud_offset[a], spacing);
    }

    // Double the stride until the visited cells fit the budget; a product
    // beyond 128 bits is simply above it.
    for (i128 r = 1;; r *= 2) {
        std::array<i128, 2> count{};
        for (int a = 0; a < 2; ++a) {
            // Starting on a multiple of the stride ties the thinned selection to the grid instead
            // of the box, so puffs do not swap as the view moves. For indices 1 to 9 on both axes
            // and budget 30, stride 1 needs 81 visits; stride 2 starts at 2 and needs 16.
            walk.first[a] = ceil_div(i0[a], r) * r;
            count[a] = std::max<i128>(0, ceil_div(i1[a] - walk.first[a], r));
        }
        i128 product;
        if (!__builtin_mul_overflow(count[0], count[1], &product) && product <= static_cast<i128>(budget)) {
            const auto columns = core::checked_cast<std::uint64_t>(count[0]);
            const auto rows = core::checked_cast<std::uint64_t>(count[1]);
            if (!columns || !rows) return std::nullopt;
            walk.stride = r;
            walk.columns = *columns;
            walk.total = static_cast<std::uint64_t>(product);
            walk.next = 0;
            return walk;
        }
    }
}

std::optional<CloudPuff> cloud_grid_cover(CloudGridWalk& walk) noexcept {
    while (walk.next < walk.total) {
        const std::uint64_t c = walk.next++;
        const i128 i = walk.first[0] + walk.stride * static_cast<i128>(c % walk.columns);
        const i128 k = walk.first[1] + walk.stride * static_cast<i128>(c / walk.columns);

        // Hash of the cell's two 128-bit indices, least significant word first.
        std::uint32_t h = walk.seed;
        // After the loop p holds the last round's value from before its second multiplication. The
        // x jitter is mixed from it and the z jitter from the final hash.
        std::uint32_t p = 0;
        const auto ui = static_cast<core::u128>(i), uk = static_cast<core::u128>(k);
        for (int word = 0; word < 8; ++word) {
            const core::u128 v = word < 4 ? ui : uk;
            std::uint32_t x = h ^ static_cast<std::uint32_t>(v >> (32 * (word % 4)));
            x ^= x >> 16;
            x *= 0x7FEB352Du;
            x ^= x >> 15;
            p = x;
            x *= 0x846CA68Bu;
            x ^= x >> 16;
            h = x;
        }
        const std::uint32_t hash = h;
        std::uint32_t j = p * 0x9C2D0D6Fu;
        j ^= j >> 15;
        j *= 0x846CA68Bu;
        const std::uint32_t ux = ((j >> 8) ^ (j >> 24)) & 0xFFFFFFu;
        const std::uint32_t uz = lowbias32(hash + 1u) >> 8;

        // The 24-bit jitter divided by 2^24 is a share of the spacing: 0x800000 moves the puff
        // half a spacing.
        const i128 x = walk.offset[0] + walk.spacing * i + ((walk.spacing * static_cast<i128>(ux)) >> 24);
        if (x < walk.lo[0] || x >= walk.hi[0]) continue;
        const auto px = place(walk.origin[0], x);
        if (!px) continue;
        const i128 z = walk.offset[1] + walk.spacing * k + ((walk.spacing * static_cast<i128>(uz)) >> 24);
        if (z < walk.lo[1] || z >= walk.hi[1]) continue;
        const auto pz = place(walk.origin[2], z);
        if (!pz) continue;

        CloudPuff puff;
        puff.position = world::Position{{px->cell, walk.deck.cell[1], pz->cell},
                                        {px->fraction, walk.deck.offset[1], pz->fraction}};
        puff.hash = hash;
        const double half = core::i128_to_double(walk.half);
        // Distance to the nearer outer edge of the widened world, so the fade reaches 1 at the
        // world's own border. Halfway through the margin b is 0.5 and the fade 0.5; a quarter of
        // the way in it is about 0.156.
        const double dx = core::i128_to_double(std::min(x + walk.half, walk.extent[0] + walk.half - x));
        const double dz = core::i128_to_double(std::min(z + walk.half, walk.extent[1] + walk.half - z));
        const double a = std::min(dx / half, 1.0);
        const double b = std::clamp(std::min(dz / half, a), 0.0, 1.0);
        puff.fade = static_cast<float>((3.0 - 2.0 * b) * (b * b));
        return puff;
    }
    return std::nullopt;
}

}  // namespace tovek::sim
