/*
 * Picks the rows a chunk's water mesh must cover around the eye, pads them to a band, and tells
 * when an older band or frame row still serves. The lo and hi of a new choice are what
 * keep_water_target takes. Sums run in 128 bits, so rows near the 64-bit limits cannot wrap.
 */
#include "render/water_target.hpp"

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"

namespace tovek::render {

namespace {

using core::i128;

i128 floor_div(i128 a, i128 b) noexcept { return a >= 0 ? a / b : -((-a + b - 1) / b); }
i128 absolute(i128 v) noexcept { return v < 0 ? -v : v; }

}  // namespace

WaterTargetChoice choose_water_target(const world::WorldBounds& bounds, std::int64_t eye_y, float draw_radius) noexcept {
    const i128 min_y = bounds.min[1];
    const i128 h = i128{bounds.max[1]} - min_y;
    TOVEK_ASSERT(h >= 0, "world height");
    const i128 rel = i128{eye_y} - min_y;
    const double up = std::ceil(double{draw_radius});
    const i128 reach = std::isnan(up) ? i128{0} : core::saturating_cast<i128>(up);
    // Capping at the farther world edge keeps an infinite radius from overflowing the sums below.
    const i128 c = std::min(reach, std::max(absolute(rel), absolute(h - rel)));
    WaterTargetChoice t;
    t.lo = min_y + std::clamp<i128>(rel - c - 1, 0, h);
    t.hi = min_y + std::clamp<i128>(rel + c + 2, 0, h);
    // In a world of rows 0..256, eye 100 and radius 40 need 59..142, giving band 0..192 and frame
    // row 96.
    const i128 low = min_y + 32 * std::max<i128>(floor_div(t.lo - min_y, 32) - 1, 0);
    const i128 high = min_y + std::min<i128>(floor_div(t.hi - min_y + 31, 32) * 32 + 32, h);
    t.band = RowRange{static_cast<std::int64_t>(low), static_cast<std::int64_t>(high)};
    t.frame_row = static_cast<std::int64_t>(min_y + floor_div(rel, 32) * 32);
    return t;
}

bool keep_water_target(const RowRange& old, i128 lo, i128 hi, const world::WorldBounds& bounds) noexcept {
    // An end at the world's edge needs no 32-row margin.
    const bool low_ok = lo >= i128{old.low} + 32 || old.low == bounds.min[1];
    const bool high_ok = hi <= i128{old.high} - 32 || old.high == bounds.max[1];
    return low_ok && high_ok;
}

bool keep_water_frame(std::int64_t old, std::int64_t eye_y) noexcept {
    const i128 moved = i128{old} - eye_y;
    return moved >= -32 && moved <= 32;
}

}  // namespace tovek::render
