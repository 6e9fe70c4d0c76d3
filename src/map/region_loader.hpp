#pragma once
// Loading the world transfer of a session (a terrain region snapshot) into
// the map description's world, one bounded unit per step: the interest box
// is declared known first, then the pages arrive (decoded, or shared from a
// retained source world), then the retained water tiles, then the
// snapshot's own water (read into a temporary world and copied page by page
// into the interest box), and finally the staging records are released.
// Everything the loader holds is reserved from its allowance first; a
// loader that is not taken is disposed of stepwise by a RegionRetirement.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "map/loading_allowance.hpp"
#include "map/map_error.hpp"
#include "map/native_decoder.hpp"
#include "map/region_snapshot.hpp"
#include "map/water_section.hpp"
#include "world/interest_tiles.hpp"
#include "world/terrain_residency.hpp"
#include "world/water_capture.hpp"
#include "world/water_scan.hpp"
#include "world/world_retirement.hpp"

namespace tovek::map {

// The water phase of a region load.
class RegionWater {
public:
    RegionWater(RegionWater&&) noexcept = default;
    RegionWater& operator=(RegionWater&&) noexcept = default;

    DecodeProgress progress() const noexcept;
    bool done() const noexcept { return done_; }
    // One unit of disposal; true when nothing is held.
    bool retire_step();

private:
    friend class MapRegionLoader;
    RegionWater() = default;

    std::optional<world::World> temporary_;
    std::optional<world::WorldRetirement> retirement_;
    std::optional<WaterPlan> plan_;
    std::optional<world::WaterLoad> load_;
    std::optional<world::WaterScan> scan_;
    std::optional<world::CapturedWaterPage> capture_;
    std::optional<world::LoadingReservation> reservation_;
    world::TerrainBox interest_;
    std::uint64_t copy_budget_ = 0;
    std::uint64_t copy_used_ = 0;
    std::uint64_t work_ = 0;     // t
    std::uint64_t records_ = 0;  // n
    std::uint64_t columns_ = 0;  // c
    std::uint64_t columns_copied_ = 0;
    std::uint64_t retirement_units_ = 0;
    bool load_failed_ = false;
    bool scanned_ = false;
    bool done_ = false;
};

class RegionRetirement {
public:
    static MapResult<RegionRetirement> prepare(const world::World& description);
    RegionRetirement(RegionRetirement&&) noexcept = default;
    RegionRetirement& operator=(RegionRetirement&&) noexcept = default;

    void start(std::optional<world::World> world, std::optional<world::World> retained,
               std::optional<RegionWater> water, std::optional<world::TerrainResidency> residency,
               std::optional<world::LoadingReservation> reservation);
    // One unit; true once everything is released (and on every later call).
    bool step();

private:
    friend class MapRegionLoader;
    explicit RegionRetirement(world::WorldRetirement w) : retirement_(std::move(w)) {}

    std::optional<world::World> world_;
    std::optional<world::World> retained_;
    std::optional<RegionWater> water_;
    world::WorldRetirement retirement_;
    std::optional<world::TerrainResidency> residency_;
    std::optional<world::LoadingReservation> reservation_;
};

struct TerrainRegions {
    world::World world;
    world::WorldRetirement retirement;  // empty, sized for this world
    world::TerrainBox interest;
};

class MapRegionLoader {
public:
    MapRegionLoader(MapRegionLoader&&) noexcept = default;
    MapRegionLoader& operator=(MapRegionLoader&&) noexcept = default;

    // One unit of work; true once done.
    MapResult<bool> step(std::span<const std::uint8_t> snapshot);
    DecodeProgress progress() const noexcept;
    MapResult<TerrainRegions> take_terrain_regions() &&;
    RegionRetirement finish() &&;
    // The box the snapshot covers, as its header gives it.
    const world::TerrainBox& interest() const noexcept { return header_.interest; }

    std::chrono::nanoseconds estimate{0};

private:
    friend MapResult<MapRegionLoader> decode_terrain_regions(std::span<const std::uint8_t>, world::World,
                                                             std::optional<world::World>, std::uint64_t,
                                                             world::LoadingLedger*);
    MapRegionLoader(world::World world, RegionRetirement retirement, world::LoadingReservation reservation);

    MapStatus run(std::span<const std::uint8_t> snapshot, bool& done);
    MapStatus interest_unit();
    MapStatus page_unit(std::span<const std::uint8_t> snapshot);
    MapStatus retained_page(const RegionPageEntry& e);
    MapStatus retained_tile_unit(std::span<const std::uint8_t> snapshot);
    MapStatus continue_capture();
    MapStatus start_water(std::span<const std::uint8_t> snapshot);
    MapStatus water_unit(std::span<const std::uint8_t> snapshot, bool& water_done);
    MapStatus closing_unit(bool& done);
    MapStatus grow_to(std::uint64_t bytes);
    std::uint64_t scratch_capacity() const noexcept { return scratch_.bytes.capacity() + 6 * scratch_.voxels.capacity(); }
    bool closed() const noexcept;

    world::World world_;
    std::optional<world::World> retained_;
    RegionSnapshotHeader header_;
    std::optional<RegionWater> water_;
    std::optional<world::InterestTiles> interest_tiles_;
    std::optional<world::TerrainResidency> residency_;
    std::optional<world::TerrainCell> previous_page_;
    std::optional<world::WaterPageAddress> previous_tile_;
    std::optional<world::CapturedWaterPage> capture_;
    RegionPageScratch scratch_;
    RegionRetirement retirement_;
    world::LoadingReservation reservation_;
    world::LoadingLedger* ledger_ = nullptr;
    std::uint64_t allowance_ = 0;
    std::uint64_t reserved_ = 0;
    std::uint64_t cursor_ = kSnapshotHeaderBytes;
    std::uint64_t pages_done_ = 0;
    std::uint64_t tiles_done_ = 0;
    std::uint64_t retained_work_ = 0;
    std::uint64_t retained_copied_ = 0;
    std::uint64_t water_start_ = 0;
    bool closing_ = false;
    bool busy_ = false;
};

// Checks the snapshot's header and reserves the starting memory; both
// worlds are dropped on failure. The process ledger when none is given.
MapResult<MapRegionLoader> decode_terrain_regions(std::span<const std::uint8_t> snapshot, world::World description,
                                                  std::optional<world::World> retained, std::uint64_t allowance,
                                                  world::LoadingLedger* ledger = nullptr);

MapResult<bool> load_map_regions(MapRegionLoader& loader, std::span<const std::uint8_t> snapshot);
MapResult<bool> load_map_regions_with_budget(MapRegionLoader& loader, std::span<const std::uint8_t> snapshot,
                                             std::chrono::nanoseconds budget, const MonotonicClock& clock = steady_now);

}  // namespace tovek::map
