#pragma once
// The geometry section: a directory of chunks of the header's chunk size,
// each chunk's voxels clipped to the world (colour and flags, optionally a
// material index per voxel). Terrain pages are staged against the loading
// allowance before a chunk touches them. When chunks hold whole page slots
// (every chunk size a multiple of the page size, as exported maps have), a
// decoded chunk's pages are built straight in their compact form and
// installed one descent each. Otherwise the chunk is written into the world
// row by row and each page is compacted as soon as the chunk stream has
// passed the last chunk that touches it, so staged pages never pile up over
// the whole map. Every entry point does a bounded amount of work.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "map/loading_allowance.hpp"
#include "map/map_error.hpp"
#include "world/terrain_residency.hpp"
#include "world/world.hpp"

namespace tovek::map {

inline constexpr std::uint64_t kGeometryEntryBytes = 56;
inline constexpr std::uint64_t kGeometryBatch = 256;
inline constexpr std::uint64_t kFrontierEntryBytes = 48;

using ChunkSizes = std::array<std::uint16_t, 3>;
using ChunkIndex = std::array<std::uint64_t, 3>;  // x, y, z

struct GeometryChunkEntry {
    ChunkIndex chunk{};
    std::uint64_t offset = 0;  // absolute, in the payload
    std::uint64_t stored_length = 0;
    std::uint64_t decoded_length = 0;
    std::uint8_t codec = 0;
    bool materials = false;
};

class GeometryDecoder {
public:
    // The section's bounds and count against the payload and the chunk grid.
    static MapResult<GeometryDecoder> decode_geometry_directory(std::span<const std::uint8_t> payload,
                                                                std::uint64_t section_offset,
                                                                std::uint64_t section_length,
                                                                const world::TerrainCell& extent,
                                                                const ChunkSizes& chunk_size, bool has_materials);

    // Checks up to 256 more entries and reserves the largest chunk
    // workspace as scratch.
    MapStatus validate_geometry_chunks(std::span<const std::uint8_t> payload, MapLoadingAllowance& allowance);
    bool validated() const noexcept { return validated_ == count_; }

    // Entry i as it stands in the payload, with its own checks.
    MapResult<GeometryChunkEntry> read_geometry_chunk_entry(std::span<const std::uint8_t> payload,
                                                            std::uint64_t index) const;

    // One unit once validated: a page compaction, a chunk decode or a release
    // step of the residency. True once nothing is left.
    MapResult<bool> step_unit(std::span<const std::uint8_t> payload, world::World& world, MapLoadingAllowance& allowance);

    // One unit of releasing the residency (for disposal); true once empty.
    bool release_step() noexcept;

    std::uint64_t chunk_count() const noexcept { return count_; }
    std::uint64_t entries_validated() const noexcept { return validated_; }
    std::uint64_t chunks_decoded() const noexcept { return decoded_; }
    std::uint64_t compaction_position() const noexcept { return compaction_position_; }
    bool compaction_done() const noexcept { return compaction_done_; }
    bool residency_empty() const noexcept { return residency_empty_; }
    bool finished() const noexcept {
        return validated() && decoded_ == count_ && frontier_.empty() && compaction_done_ && residency_empty_;
    }

private:
    struct FrontierEntry {
        // key (chunk z, y, x), then the page origin (x, y, z).
        std::array<std::uint64_t, 6> v{};
        friend auto operator<=>(const FrontierEntry&, const FrontierEntry&) = default;
    };

    GeometryDecoder() = default;
    world::TerrainCell chunk_size_of(const ChunkIndex& c) const noexcept;
    MapResult<std::optional<world::TerrainCell>> next_compactable_page(std::span<const std::uint8_t> payload) const;
    bool chunks_hold_whole_pages() const noexcept;
    MapStatus stage_chunk_pages(const GeometryChunkEntry& entry, const world::World& world, MapLoadingAllowance& allowance);
    MapStatus write_chunk_rows(const GeometryChunkEntry& e, std::span<const std::uint8_t> data, world::World& world);
    MapStatus install_chunk_pages(const GeometryChunkEntry& e, std::span<const std::uint8_t> data, world::World& world,
                                  MapLoadingAllowance& allowance);
    MapStatus push_frontier(const FrontierEntry& entry, MapLoadingAllowance& allowance);
    MapStatus decode_chunk(std::span<const std::uint8_t> payload, world::World& world, MapLoadingAllowance& allowance);
    MapStatus compact_page(const world::TerrainCell& origin, world::World& world, MapLoadingAllowance& allowance);
    // The compacted page at `origin` leaves the frontier and the bytes its
    // compaction freed go back to the allowance.
    MapStatus admit_compacted_page(const world::TerrainCell& origin, const world::TerrainRegion& page,
                                   MapLoadingAllowance& allowance);

    std::uint64_t section_offset_ = 0;
    std::uint64_t section_end_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t validated_ = 0;
    std::uint64_t expected_offset_ = 0;
    std::optional<ChunkIndex> previous_;
    world::TerrainCell extent_{};
    ChunkIndex grid_{};
    ChunkSizes chunk_size_{};
    bool has_materials_ = false;
    std::vector<FrontierEntry> frontier_;  // a min-heap
    std::optional<world::TerrainResidency> residency_;
    std::uint64_t workspace_peak_ = 0;
    std::uint64_t decoded_ = 0;
    std::uint64_t compaction_position_ = 0;
    bool compaction_done_ = false;
    bool residency_empty_ = false;
    std::vector<std::uint8_t> lz4_workspace_;
    std::vector<std::uint16_t> material_row_;
    world::PageBuildWorkspace page_workspace_;
};

}  // namespace tovek::map
