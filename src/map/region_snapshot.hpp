#pragma once
// The terrain region snapshot: the world transfer of a session whose map the
// client holds as a description. A 208-byte header, page records in
// terrain tree order, retained water tiles, then water bytes in the water
// section's form. Pages may be taken unchanged from a retained source world.
// Every refusal is the one text "invalid terrain region snapshot", so a
// peer learns nothing from which rule failed.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "map/map_error.hpp"
#include "map/water_section.hpp"
#include "world/terrain.hpp"
#include "world/world.hpp"

namespace tovek::map {

inline constexpr std::uint64_t kSnapshotHeaderBytes = 208;
inline constexpr std::uint64_t kRegionEntryBytes = 32;
inline constexpr std::uint64_t kRetainedTileBytes = 16;
inline constexpr std::uint16_t kSnapshotVersion = 12;

inline constexpr std::uint8_t kRegionRaw = 0;
inline constexpr std::uint8_t kRegionLz4 = 1;
inline constexpr std::uint8_t kRegionRetained = 2;

struct RegionSnapshotHeader {
    bool retained = false;
    world::WorldBounds bounds;
    world::TerrainBox interest;
    std::uint64_t page_count = 0;
    std::uint64_t water_length = 0;
    std::uint32_t cut_id = 0;
    std::array<std::uint64_t, 3> cut_values{};
    world::TerrainBox retained_box;
    std::uint64_t retained_tile_count = 0;
    // Where the page records end and the retained tiles begin.
    std::uint64_t page_end = 0;
};

// The header rules, in order, against the description's world and the
// retained source the caller holds (if any).
MapResult<RegionSnapshotHeader> read_region_snapshot_header(std::span<const std::uint8_t> snapshot,
                                                            const world::World& description,
                                                            const world::World* retained);

struct RegionPageEntry {
    world::TerrainCell origin{};
    world::PageDims dims;
    std::uint8_t codec = 0;
    bool materials = false;
    std::uint32_t stored_length = 0;
    std::uint64_t decoded_length = 0;
    std::uint64_t payload_offset = 0;  // absolute, after the entry
};

// The page record at the cursor, which must end before page_end.
MapResult<RegionPageEntry> read_region_page_entry(std::span<const std::uint8_t> snapshot, std::uint64_t cursor,
                                                  std::uint64_t page_end, const WorldSizes& sizes);

// The page a raw or LZ4 record carries (an open region when every voxel is
// empty, which the loader refuses). scratch holds LZ4 output and the voxel
// list between calls.
struct RegionPageScratch {
    std::vector<std::uint8_t> bytes;
    std::vector<world::Voxel> voxels;
};
MapResult<world::TerrainRegion> decode_region_page(const RegionPageEntry& entry, std::span<const std::uint8_t> snapshot,
                                                   std::size_t material_count, RegionPageScratch& scratch);

// Whether `next` fails to come strictly after `previous` in terrain tree order.
bool page_out_of_order(const world::TerrainCell& previous, const world::TerrainCell& next) noexcept;

// Whether the retained source has other bounds or other material definitions.
bool retained_source_differs(const world::World& retained, const world::World& description) noexcept;

}  // namespace tovek::map
