#pragma once
// The one geometry of chunk distances: squared distances, in cells, from the
// eye to a chunk's terrain box and to its water box over the same columns.
// Cell differences are taken exactly before they become floats, so the
// answers hold far from the world's origin.

#include <cstdint>
#include <optional>
#include <span>

#include <glm/mat4x4.hpp>

#include "render/chunk_record.hpp"
#include "world/position.hpp"

namespace tovek::render {

// Where the chunks are looked at from: the eye, the small radius around it
// that is always served and the draw radius (cells).
struct ChunkView {
    world::Position eye;
    float near_radius = 0.0f;
    float draw_radius = 0.0f;
};

// Exact a - b as a double.
double cell_difference(std::int64_t a, std::int64_t b) noexcept;

// Squared distance to the terrain box [origin, origin + (16, 32, 16)].
float chunk_box_distance_squared(const world::Cell3& origin, const world::Position& eye) noexcept;
// Squared distance to [x, x + 16] x [rows.low, rows.high] x [z, z + 16].
float water_box_distance_squared(const world::Cell3& origin, const RowRange& rows, const world::Position& eye) noexcept;

// The terrain box (not for water-only records) or the water box over the
// water extent, whichever is nearer; infinite when neither applies.
float chunk_distance_squared(const ChunkRecord& record, const world::Position& eye) noexcept;
// The same over what is on the GPU: the terrain box while terrain buffers
// exist, the water box over the committed scope while water buffers exist.
float chunk_mesh_distance_squared(const ChunkRecord& record, const world::Position& eye) noexcept;

// Whether a water-dirty record needs its water rebuilt now (its terrain goes
// first when that is pending within the radius). Unless strict, a resident
// record must also show a water gap within the radius.
bool chunk_needs_range_work(const world::Position& eye, float radius, const ChunkRecord& record, bool strict) noexcept;

// From `cursor` on, the next record holding GPU bytes whose mesh distance is
// beyond the radius; the cursor moves past it.
std::optional<std::size_t> next_far_chunk(std::span<const ChunkRecord> records, std::size_t& cursor,
                                          const world::Position& eye, float radius) noexcept;

// The eye's height above a water frame row is held by 32-bit floats with a
// spacing of at most 1/1024; farther out the water would shimmer.
bool water_frame_precise(std::int64_t frame_row, const world::Position& eye) noexcept;

// Whether the record's committed water box can be seen.
bool chunk_water_visible(const glm::mat4& view_projection, const world::Position& eye, const ChunkRecord& record);

}  // namespace tovek::render
