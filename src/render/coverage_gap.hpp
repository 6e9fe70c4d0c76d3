#pragma once
// Why a loaded chunk cannot yet show correct terrain or water near the eye:
// its terrain mesh is not on the GPU, its water lies outside the band that
// was committed, is not resident, or its water frame is too far from the eye
// for 32-bit floats. A gap names the nearest such shortfall of one chunk,
// with its vertical range and its squared distance from the eye.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/numeric.hpp"
#include "render/chunk_record.hpp"
#include "render/renderer_stats.hpp"
#include "world/position.hpp"

namespace tovek::render {

// Squared distance from the eye to [x, x + 16) x [bottom, top) x [z, z + 16).
double gap_distance_squared(const world::Cell3& origin, core::i128 bottom, core::i128 top,
                            const world::Position& eye) noexcept;

// `record` is only copied into the gap.
std::optional<CoverageGap> chunk_water_gap(const ChunkRecord& chunk, const world::Position& eye,
                                           std::size_t record = 0) noexcept;
// The nearer of the water gap and the terrain gap (ties: terrain).
std::optional<CoverageGap> chunk_coverage_gap(const ChunkRecord& chunk, const world::Position& eye,
                                              std::size_t record = 0) noexcept;

// CoverageGap { distance: .., support: .., vertical: bottom..top, then the
// chunk's members } as diagnostics lines embed it.
std::string printed_coverage_gap(const CoverageGap& gap, const ChunkRecord& chunk);

// Whether the loaded scene covers the view out to the radius.
bool chunks_ready_within(std::span<const ChunkRecord> chunks, const world::Position& eye, float radius,
                         bool memory_limited) noexcept;

// The largest float not above sqrt(d2), for a finite non-negative d2.
float sqrt_rounded_down(double d2) noexcept;

// Whether a water-dirty chunk may have its water rebuilt now.
struct WaterRemeshEligible {
    world::Position eye;
    float radius = 0.0f;
    bool gap_test = false;
    world::Position gap_eye;
    float gap_radius = 0.0f;
    bool operator()(const ChunkRecord& chunk) const noexcept;
};

// Whether a terrain-dirty chunk lies within the radius.
struct DirtyChunkNear {
    world::Position eye;
    float radius = 0.0f;
    bool operator()(const ChunkRecord& chunk) const noexcept;
};

}  // namespace tovek::render
