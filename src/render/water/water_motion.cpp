/*
 * Computes how water corners move after a world change and packs the result for the vertex shader.
 * A motion is looked up in the memo, or derived from the corner's previous motion and stored
 * there, then turned into attributes relative to a chunk origin. The memo's change time serves as
 * the start of each new motion, so it must be set before corners are interpolated.
 */
#include "render/water/water_motion.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/assert.hpp"
#include "core/numeric.hpp"

namespace tovek::render {

namespace {

std::size_t mix(std::size_t h, std::uint64_t v) noexcept {
    return h ^ (std::hash<std::uint64_t>{}(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

float lerp(float a, float b, float t) noexcept { return a * (1.0f - t) + b * t; }

}  // namespace

std::size_t WaterMotionKeyHash::operator()(const WaterMotionKey& k) const noexcept {
    std::size_t h = 0;
    for (int a = 0; a < 3; ++a) {
        h = mix(h, static_cast<std::uint64_t>(k.position.cell[a]));
        h = mix(h, std::bit_cast<std::uint32_t>(k.position.offset[a]));
    }
    h = mix(h, std::bit_cast<std::uint32_t>(k.current[0]));
    h = mix(h, std::bit_cast<std::uint32_t>(k.current[1]));
    return mix(h, k.has_source ? 1 : 0);
}

WaterMotion interpolate_water_height(WaterMotionMemo& memo, const world::Position& position,
                                     const std::array<float, 2>& current, const std::optional<WaterMotion>& previous,
                                     bool has_source) {
    const float height = position.offset[1];
    if (!memo.enabled) {
        // With the memo off the corner rests at its target: both ends are equal, the duration is 0
        // and nothing is stored.
        return WaterMotion{position.cell[1], 0.0, height, current, height, current, 0.0f};
    }
    const WaterMotionKey key{position, current, has_source};
    // The first caller with a key settles the motion; later ones get the same result whatever
    // their own previous motion was.
    if (const auto found = memo.motions.find(key); found != memo.motions.end()) return found->second;

    WaterMotion motion;
    if (previous && (previous->reference_y != position.cell[1] || previous->target_height != height ||
                     previous->target_current != current)) {
        const double e = memo.change_time - previous->start;
        // A zero duration counts as finished, which also avoids dividing by zero. With 0.03 s
        // elapsed of 0.12 s, p is 0.25 and s is 0.15625.
        const double p = previous->duration == 0.0f ? 1.0 : std::clamp(e / previous->duration, 0.0, 1.0);
        const float s = static_cast<float>((3.0 - 2.0 * p) * p * p);
        const float shown = previous->target_height * s + previous->previous_height * (1.0f - s);
        // The shown height against the new reference row, exactly in cells.
        const core::i128 rows = core::i128{previous->reference_y} - core::i128{position.cell[1]};
        TOVEK_ASSERT(rows >= -(core::i128{1} << 62) && rows <= (core::i128{1} << 62), "interpolated height");
        const float displayed = static_cast<float>(static_cast<double>(shown) + core::i128_to_double(rows));
        motion.reference_y = position.cell[1];
        motion.start = memo.change_time;
        // Without a source the height jumps to its target and only the current blends.
        motion.previous_height = has_source ? displayed : height;
        motion.previous_current = {lerp(previous->previous_current[0], previous->target_current[0], s),
                                   lerp(previous->previous_current[1], previous->target_current[1], s)};
        motion.target_height = height;
        motion.target_current = current;
        // A change 0.05 s after the last start moves over 0.05 s; after a long rest the limit of
        // 0.12 s applies.
        motion.duration = static_cast<float>(std::clamp(e, 1.0 / 60.0, 0.12));
    } else if (previous) {
        // An unchanged target keeps its start and duration, so a motion under way continues
        // instead of starting again.
        motion = *previous;
        if (!has_source) motion.previous_height = height;
    } else {
        motion = WaterMotion{position.cell[1], 0.0, height, current, height, current, 0.0f};
    }
    memo.motions.emplace(key, motion);
    return motion;
}

std::array<float, 2> split_water_time(double seconds) noexcept {
    // 5000.25 s splits into 4096 and 904.25.
    const double coarse = std::floor(seconds / 1024.0) * 1024.0;
    return {static_cast<float>(coarse), static_cast<float>(seconds - coarse)};
}

WaterSurfaceAttributes water_surface_attributes(const WaterMotion& motion, float wind_exposure, float sky_openness,
                                                std::int64_t origin_y) noexcept {
    // Both heights move by the same whole number of rows, from the motion's reference to the chunk
    // origin.
    const double rows = core::i128_to_double(core::i128{motion.reference_y} - core::i128{origin_y});
    const float previous = static_cast<float>(static_cast<double>(motion.previous_height) + rows);
    const float target = static_cast<float>(static_cast<double>(motion.target_height) + rows);
    const std::array<float, 2> start = split_water_time(motion.start);
    WaterSurfaceAttributes a;
    a.surface = {wind_exposure, sky_openness, motion.target_current[0], motion.target_current[1]};
    a.previous = {previous, motion.previous_current[0], motion.previous_current[1], motion.duration};
    a.started = {start[0], start[1], target};
    return a;
}

bool local_water_affected_by_cell(const std::optional<WaterBox>& box, float dx, float dy, float dz) noexcept {
    if (!box || box->min[1] > dy + 1.0f) return false;
    // The gap between the one-unit cell and the box along x, 0 where they overlap. For a box from
    // 0 to 16, a cell at 20 and one at -5 are both 4 away.
    const float hx = std::max({0.0f, box->min[0] - (dx + 1.0f), dx - box->max[0]});
    const float hz = std::max({0.0f, box->min[2] - (dz + 1.0f), dz - box->max[2]});
    if (hx <= 8.0f && hz <= 8.0f && dy <= box->max[1] + 3.6f + 0.01f) return true;
    // Measured from the cell's top to the box's bottom: 20 units of height reach 13 units
    // sideways, but only when the gap on the other axis is 0.
    const float reach = (dy + 1.0f - box->min[1]) * 0.65f;
    return (hz == 0.0f && hx <= reach) || (hx == 0.0f && hz <= reach);
}

float shelter_smoothing(std::uint32_t ticks) noexcept {
    // expm1 keeps precision for small tick counts. 0 ticks give 0 and 45 ticks, one time constant,
    // about 0.632.
    return static_cast<float>(-std::expm1(-static_cast<double>(ticks) / 60.0 / 0.75));
}

}  // namespace tovek::render
