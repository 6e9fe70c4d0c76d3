#pragma once
// The payload of a water update: for a set of columns the complete new list
// of water regions, with the terrain page revisions the water was computed
// against. Column and region records are stored as byte planes, and the
// body may be one LZ4 block.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/numeric.hpp"
#include "protocol/decode_error.hpp"
#include "protocol/terrain_order.hpp"
#include "world/water_region.hpp"

namespace tovek::protocol {

// World size in cells, x y z.
using WorldExtent = std::array<std::uint64_t, 3>;

struct WaterColumnUpdate {
    std::uint64_t x = 0;  // world-relative column
    std::uint64_t z = 0;
    std::vector<world::WaterRegion> regions;  // lowest first
    friend bool operator==(const WaterColumnUpdate&, const WaterColumnUpdate&) = default;
};

struct TerrainDependency {
    PageKey page;
    std::uint64_t revision = 0;  // the page must have reached it
    friend bool operator==(const TerrainDependency&, const TerrainDependency&) = default;
};

struct WaterPayload {
    std::vector<WaterColumnUpdate> columns;
    std::vector<TerrainDependency> dependencies;
    friend bool operator==(const WaterPayload&, const WaterPayload&) = default;
};

inline constexpr std::uint8_t WATER_FORM_RAW = 0;
inline constexpr std::uint8_t WATER_FORM_LZ4 = 1;
inline constexpr std::size_t WATER_COLUMN_RECORD = 20;
inline constexpr std::size_t WATER_REGION_RECORD = 37;
inline constexpr std::size_t WATER_DEPENDENCY_RECORD = 32;
inline constexpr std::uint64_t WATER_BODY_CAP = 4'194'303;

// The body of an update covering every column and page of the extent with
// one region per cell, capped at 4,194,303 (overflow counts as above it).
std::uint64_t max_water_payload_len(const WorldExtent& extent) noexcept;

// Bytes of the decoded body: 8 + 32 per dependency + 20 per column + 37
// per region.
std::uint64_t water_body_length(const WaterPayload& payload) noexcept;

// One field of record i of a byte-plane table of n records: planes
// first..first+width-1, least significant first. None when the field would
// leave the table.
std::optional<core::u128> read_plane_bytes(std::span<const std::uint8_t> table, std::size_t n, std::size_t i,
                                           std::size_t first_plane, std::size_t width) noexcept;

bool column_update_valid(const WaterColumnUpdate& column, const WorldExtent& extent) noexcept;
bool dependencies_match_columns(std::span<const TerrainDependency> dependencies,
                                std::span<const WaterColumnUpdate> columns, const WorldExtent& extent) noexcept;

// `Length` for a length or count that does not fit, `Invalid` for a
// malformed value.
DecodeResult<WaterPayload> decode_water_payload(std::span<const std::uint8_t> payload, const WorldExtent& extent);

// The uncompressed body of a payload, byte planes and all: the server's
// side of the format, used to build test payloads and benchmarks.
std::vector<std::uint8_t> encode_water_body(const WaterPayload& payload);
// A payload of form 1: the body as one LZ4 block.
std::vector<std::uint8_t> compress_water_body(std::span<const std::uint8_t> body);

}  // namespace tovek::protocol
