/*
 * Finds the nearest box of terrain or water that a chunk cannot show correctly, and decides from
 * it whether the view is ready or water may be remeshed. The water gap feeds the combined chunk
 * gap, whose minimum over the chunks settles readiness, while the remesh test uses the water gap
 * alone. Distances stay squared, in double, until a radius has to be compared or printed. The
 * chunk records are read and left unchanged.
 */
#include "render/coverage_gap.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/printed_form.hpp"

#include "render/chunk_distance.hpp"

namespace tovek::render {

namespace {

using core::i128;

// The subtraction is done in 128 bits, so cells at opposite ends of the 64-bit range do not
// overflow. Rounding happens once, on the difference, which keeps near distances exact even at
// huge coordinates.
double exact_difference(i128 a, i128 b) noexcept {
    const i128 d = a - b;
    if (d >= INT64_MIN && d <= INT64_MAX) return static_cast<double>(static_cast<std::int64_t>(d));
    return core::i128_to_double(d);
}

double axis_distance(i128 c, float o, i128 lo, i128 hi) noexcept {
    if (c < lo) return exact_difference(lo, c) - o;
    if (c < hi) return 0.0;
    return exact_difference(c, hi) + o;
}

CoverageGap make_gap(const char* support, i128 bottom, i128 top, const ChunkRecord& chunk, const world::Position& eye,
                     std::size_t record) noexcept {
    return CoverageGap{support, bottom, top, gap_distance_squared(chunk.origin, bottom, top, eye), record};
}

}  // namespace

// The far edges are added in 128 bits, so an origin near the 64-bit limit cannot wrap.
double gap_distance_squared(const world::Cell3& origin, i128 bottom, i128 top, const world::Position& eye) noexcept {
    const double x = axis_distance(eye.cell[0], eye.offset[0], origin[0], i128{origin[0]} + kChunkX);
    const double y = axis_distance(eye.cell[1], eye.offset[1], bottom, top);
    const double z = axis_distance(eye.cell[2], eye.offset[2], origin[2], i128{origin[2]} + kChunkZ);
    return x * x + y * y + z * z;
}

// The tests run from the broadest shortfall to the narrowest: missing scope, not resident,
// imprecise frame, then rows outside the usable band. Each early return reports the whole water
// extent as the gap. No water, or water wholly inside the band, gives no gap.
std::optional<CoverageGap> chunk_water_gap(const ChunkRecord& chunk, const world::Position& eye,
                                           std::size_t record) noexcept {
    if (!chunk.water_extent) return std::nullopt;
    const i128 a = chunk.water_extent->low;
    const i128 b = chunk.water_extent->high;
    if (!chunk.water_scope)
        return make_gap(chunk.resident ? "water_no_scope" : "water_not_resident", a, b, chunk, eye, record);
    if (!chunk.resident) return make_gap("water_not_resident", a, b, chunk, eye, record);
    const i128 h = chunk.water_frame[1];
    if (!water_frame_precise(chunk.water_frame[1], eye)) return make_gap("water_imprecise", a, b, chunk, eye, record);
    // Usable rows are the scope cut to 16384 either side of the frame's row. An extent of 0..100
    // with a scope of 20..80 and the frame at 64 leaves gaps 0..20 and 80..100.
    const i128 lower = std::max<i128>(chunk.water_scope->low, h - 16384);
    const i128 upper = std::min<i128>(chunk.water_scope->high, h + 16384);
    // Passes when the extent and a non-empty band overlap; otherwise the whole extent is reported
    // below.
    if (a < upper && lower < upper && lower < b) {
        std::optional<CoverageGap> below;
        std::optional<CoverageGap> above;
        if (a < lower) below = make_gap("water_below_committed_support", a, lower, chunk, eye, record);
        if (upper < b) above = make_gap("water_above_committed_support", upper, b, chunk, eye, record);
        // With gaps on both sides the nearer one is returned, and a tie goes to the lower one.
        if (below && above) return above->distance_sq < below->distance_sq ? above : below;
        return below ? below : above;
    }
    return make_gap("water_outside_committed_support", a, b, chunk, eye, record);
}

std::optional<CoverageGap> chunk_coverage_gap(const ChunkRecord& chunk, const world::Position& eye,
                                              std::size_t record) noexcept {
    auto g = chunk_water_gap(chunk, eye, record);
    const auto gpu = chunk.gpu_count();
    // A resident chunk whose terrain has a serial but zero count is covered without any GPU
    // geometry; a non-zero count needs a non-zero GPU count as well.
    const bool covered = chunk.water_only || (chunk.resident && chunk.terrain_serial &&
                                              (chunk.terrain_count == 0 || (gpu && *gpu != 0)));
    if (covered) return g;
    const CoverageGap t = make_gap("terrain", chunk.origin[1], i128{chunk.origin[1]} + kChunkY, chunk, eye, record);
    if (!g || t.distance_sq <= g->distance_sq) return t;
    return g;
}

namespace {

std::string printed_rows(const RowRange& r) { return std::to_string(r.low) + ".." + std::to_string(r.high); }

template <class T>
std::string printed_optional_number(const std::optional<T>& v) {
    return core::printed_option(v, [](T n) { return std::to_string(n); });
}

std::string printed_cell(const world::Cell3& c) {
    return "[" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + "]";
}

const char* printed_bool(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string printed_coverage_gap(const CoverageGap& gap, const ChunkRecord& chunk) {
    std::string o = "CoverageGap { distance: ";
    core::append_printed(o, std::sqrt(gap.distance_sq));
    o += std::string(", support: ") + gap.support + ", vertical: " + core::i128_to_string(gap.bottom) + ".." +
         core::i128_to_string(gap.top) + ", origin: " + printed_cell(chunk.origin) +
         ", water_only: " + printed_bool(chunk.water_only) + ", resident: " + printed_bool(chunk.resident) +
         ", terrain_serial: " + printed_optional_number(chunk.terrain_serial) +
         ", terrain_count: " + std::to_string(chunk.terrain_count) +
         ", gpu_count: " + printed_optional_number(chunk.gpu_count()) +
         ", water_extent: " + core::printed_option(chunk.water_extent, printed_rows) +
         ", water_committed_extent: " + core::printed_option(chunk.water_committed_extent, printed_rows) +
         ", water_scope: " + core::printed_option(chunk.water_scope, printed_rows) +
         ", water_frame: " + printed_cell(chunk.water_frame) +
         ", water_target: " + core::printed_option(chunk.water_target, printed_rows) +
         ", water_target_frame: " + printed_optional_number(chunk.water_target_frame) +
         ", dirty: " + printed_bool(chunk.dirty) + ", water_dirty: " + printed_bool(chunk.water_dirty) + " }";
    return o;
}

// The conversion to float rounds to nearest and may land above the root, by less than one float
// step, so a single step down is enough. A root of 0.1 becomes about 0.100000001 and is lowered to
// 0.09999999.
float sqrt_rounded_down(double d2) noexcept {
    const double root = std::sqrt(d2);
    float f = static_cast<float>(root);
    if (static_cast<double>(f) > root) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

bool chunks_ready_within(std::span<const ChunkRecord> chunks, const world::Position& eye, float radius,
                         bool memory_limited) noexcept {
    const float r2 = radius * radius;
    bool any_resident = false;
    for (const ChunkRecord& c : chunks) {
        // Written as a negated test so that a distance that is not a number is skipped too.
        if (!(chunk_distance_squared(c, eye) <= r2)) continue;
        any_resident = any_resident || c.resident;
        if (c.water_extent && !c.water_scope) return false;
        if (c.water_extent && !water_frame_precise(c.water_frame[1], eye)) return false;
        if (!c.resident && !memory_limited) return false;
    }
    // Under a memory limit, missing chunks are tolerated and one resident chunk in range is
    // enough, without the gap pass. With no resident chunk in range, an empty list included, the
    // answer is false.
    if (memory_limited || !any_resident) return any_resident;
    const double limit = std::max<double>(radius, 0.0);
    // Starting at the squared radius makes gaps beyond it irrelevant. This pass covers every
    // chunk, including those the first one skipped as out of range.
    double d2 = limit * limit;
    for (const ChunkRecord& c : chunks) {
        const auto gap = chunk_coverage_gap(c, eye);
        if (gap && gap->distance_sq < d2) d2 = gap->distance_sq;
    }
    if (d2 == 0.0) return radius <= 0.0f;
    // A nearest gap at squared distance 6400 allows a radius of 80, so 100 fails. With no nearer
    // gap the root gives back the radius itself, because a float's square is exact in double.
    return radius <= sqrt_rounded_down(d2);
}

namespace {

// f32 box distance of the chunk's terrain box, as the meshing closures use it.
float closure_box_distance(const ChunkRecord& chunk, const world::Position& eye) noexcept {
    return chunk_box_distance_squared(chunk.origin, eye);
}

}  // namespace

bool WaterRemeshEligible::operator()(const ChunkRecord& chunk) const noexcept {
    if (!chunk.water_dirty) return false;
    const float r2 = radius * radius;
    // Pending terrain within the radius holds the water back, so the chunk's terrain is dealt with
    // first.
    if (chunk.terrain_pending() && r2 >= closure_box_distance(chunk, eye)) return false;
    if (chunk_distance_squared(chunk, eye) > r2) return false;
    // A chunk that is not resident skips the gap test, as does a caller that did not ask for it.
    // Otherwise the water must have a gap within gap_radius of gap_eye, which may differ from the
    // eye and radius used above.
    if (!gap_test || !chunk.resident) return true;
    const auto gap = chunk_water_gap(chunk, gap_eye);
    const double limit = std::max<double>(gap_radius, 0.0);
    return gap && gap->distance_sq <= limit * limit;
}

// This is the same condition that makes WaterRemeshEligible refuse a chunk, given the same eye and
// radius.
bool DirtyChunkNear::operator()(const ChunkRecord& chunk) const noexcept {
    return chunk.terrain_pending() && radius * radius >= closure_box_distance(chunk, eye);
}

}  // namespace tovek::render
