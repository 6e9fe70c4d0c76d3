/*
 * Measures how far the eye is from a chunk's terrain and water boxes, and decides from those
 * squared distances which chunks need work, are far enough to give up memory, or can be seen.
 * Cells are subtracted as integers and narrowed to float afterwards; the excess outside the box on
 * each axis is then squared and summed. Radii are squared for the comparisons, so no square root
 * is taken. Infinity stands for a record with nothing to measure and compares as beyond a finite
 * radius.
 */
#include "render/chunk_distance.hpp"

#include <cmath>
#include <limits>

#include "core/numeric.hpp"
#include "render/coverage_gap.hpp"
#include "render/resource_ops.hpp"

namespace tovek::render {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// max(|d - half| - half, 0) with d the eye's coordinate from the box origin.
float centred_part(std::int64_t eye_cell, float offset, std::int64_t origin, float half) noexcept {
    const float d = static_cast<float>(cell_difference(eye_cell, origin)) + offset;
    // With half = 8, d = 20 gives 12 - 8 = 4, while d = 5 gives 3 - 8 = -5, clamped to 0. NaN
    // passes through because it is the first argument of std::max.
    return std::max(std::fabs(d - half) - half, 0.0f);
}

// The larger of the two differences; when it is not a number, the first.
float larger_or_first(float first, float second) noexcept {
    if (std::isnan(first)) return first;
    return second > first ? second : first;
}

}  // namespace

double cell_difference(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t d = 0;
    if (!__builtin_sub_overflow(a, b, &d)) return static_cast<double>(d);
    // The difference of two 64-bit cells can need 65 bits, so an overflow is redone in 128 bits
    // instead of wrapping to the wrong sign.
    return core::i128_to_double(core::i128{a} - core::i128{b});
}

float chunk_box_distance_squared(const world::Cell3& origin, const world::Position& eye) noexcept {
    const float x = centred_part(eye.cell[0], eye.offset[0], origin[0], 8.0f);
    const float y = centred_part(eye.cell[1], eye.offset[1], origin[1], 16.0f);
    const float z = centred_part(eye.cell[2], eye.offset[2], origin[2], 8.0f);
    return x * x + y * y + z * z;
}

float water_box_distance_squared(const world::Cell3& origin, const RowRange& rows, const world::Position& eye) noexcept {
    const float x = centred_part(eye.cell[0], eye.offset[0], origin[0], 8.0f);
    const float z = centred_part(eye.cell[2], eye.offset[2], origin[2], 8.0f);
    const float below = static_cast<float>(cell_difference(rows.low, eye.cell[1])) - eye.offset[1];
    const float above = static_cast<float>(cell_difference(eye.cell[1], rows.high)) + eye.offset[1];
    // With low <= high, at most one of the two is positive. For rows 10 to 14 and an eye at cell
    // 16 plus 0.5, below is -6.5 and above is 2.5, so y is 2.5.
    float y = larger_or_first(below, above);
    // Between the rows both values are negative and y becomes 0. NaN is let through, as it is on
    // the other axes.
    if (!(y > 0.0f) && !std::isnan(y)) y = 0.0f;
    return x * x + y * y + z * z;
}

float chunk_distance_squared(const ChunkRecord& record, const world::Position& eye) noexcept {
    float d = record.water_only ? kInfinity : chunk_box_distance_squared(record.origin, eye);
    if (record.water_extent) {
        const float w = water_box_distance_squared(record.origin, *record.water_extent, eye);
        // A NaN water distance fails this test and leaves d as it was.
        if (w < d) d = w;
    }
    return d;
}

float chunk_mesh_distance_squared(const ChunkRecord& record, const world::Position& eye) noexcept {
    float d = kInfinity;
    if (record.terrain_buffers) d = chunk_box_distance_squared(record.origin, eye);
    if (record.water_buffers && record.water_scope) {
        const float w = water_box_distance_squared(record.origin, *record.water_scope, eye);
        if (w < d) d = w;
    }
    return d;
}

bool chunk_needs_range_work(const world::Position& eye, float radius, const ChunkRecord& record, bool strict) noexcept {
    const float r2 = radius * radius;
    bool outside = true;
    // Pending terrain inside the radius clears the flag, and the answer is then false even for
    // dirty water.
    if (record.terrain_pending()) outside = r2 < chunk_box_distance_squared(record.origin, eye);
    if (!(outside && record.water_dirty)) return false;
    const float c = chunk_distance_squared(record, eye);
    // Strict callers get the plain range test. The others leave here only beyond the radius, with
    // false.
    if (strict || c > r2) return c <= r2;
    if (!record.resident) return true;
    const auto gap = chunk_water_gap(record, eye);
    // The clamp keeps a negative radius from squaring into a positive limit.
    const double limit = std::max<double>(radius, 0.0);
    return gap && gap->distance_sq <= limit * limit;
}

std::optional<std::size_t> next_far_chunk(std::span<const ChunkRecord> records, std::size_t& cursor,
                                          const world::Position& eye, float radius) noexcept {
    const float r2 = radius * radius;
    while (cursor < records.size()) {
        // Advancing before the checks lets the next call resume after the returned record, so a
        // scan ends even if the caller leaves that record alone.
        const std::size_t i = cursor++;
        if (records[i].gpu_bytes() == 0) continue;
        if (chunk_mesh_distance_squared(records[i], eye) > r2) return i;
    }
    return std::nullopt;
}

bool water_frame_precise(std::int64_t frame_row, const world::Position& eye) noexcept {
    const auto r = static_cast<float>(cell_difference(eye.cell[1], frame_row) + double{eye.offset[1]});
    const float up = std::nextafter(r, kInfinity) - r;
    const float down = r - std::nextafter(r, -kInfinity);
    // Float spacing changes at powers of two, so both neighbours are looked at. At 16383 it is
    // 1/1024 and passes; at 16384 the upward step is 1/512 and fails.
    const float spacing = std::max(up, down);
    return spacing <= 0.0009765625f;
}

bool chunk_water_visible(const glm::mat4& view_projection, const world::Position& eye, const ChunkRecord& record) {
    if (!record.water_scope) return false;
    if (record.water_extent && !water_frame_precise(record.water_frame[1], eye)) return false;
    // Both corners are counted from the eye's cell, without its offset, so the matrix has to
    // expect positions relative to that cell.
    const glm::vec3 low{static_cast<float>(cell_difference(record.water_frame[0], eye.cell[0])),
                        static_cast<float>(cell_difference(record.water_scope->low, eye.cell[1])),
                        static_cast<float>(cell_difference(record.water_frame[2], eye.cell[2]))};
    const glm::vec3 high{low.x + 16.0f, static_cast<float>(cell_difference(record.water_scope->high, eye.cell[1])),
                         low.z + 16.0f};
    return box_in_view(view_projection, low, high);
}

}  // namespace tovek::render
