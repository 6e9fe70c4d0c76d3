#pragma once
// The CPU side of the camera-ray water optics: which pages of water columns
// the renderer wants covered, which are being prepared, which the atlases on
// the GPU hold, and the queries the chunk code asks of them: does the active
// set cover these pages, how far from the eye can it be trusted, which
// columns must be rebuilt after a terrain change, and releasing everything.
// Building the tables, uploading them and binding them belong to the water
// effects, reached through WaterOpticsOps.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "render/chunk_record.hpp"
#include "render/field_texture.hpp"
#include "render/retirement_tally.hpp"
#include "sim/duration.hpp"
#include "world/world.hpp"

namespace tovek::render {

// The lowest (x, z) corner of a 16 x 16 page of columns.
using ColumnPageKey = std::array<std::int64_t, 2>;

// The page key of column c relative to an origin o: o + (c - o) rounded down
// to a multiple of 16, per axis; none when it leaves the 64-bit range.
std::optional<ColumnPageKey> column_page_key(std::int64_t cx, std::int64_t cz, std::int64_t ox, std::int64_t oz) noexcept;

struct ColumnSet {
    std::vector<ColumnPageKey> keys;  // sorted by x then z, no duplicates
    RowRange rows;
    world::WorldBounds bounds;
    bool holds(const ColumnPageKey& key) const noexcept;
};

// One column of an active page whose data is missing between two rows.
struct UncoveredSpan {
    std::int64_t x = 0;
    std::int64_t z = 0;
    std::int64_t low = 0;
    std::int64_t high = 0;
};

struct WaterOpticsAtlasPair {
    FieldTexture columns{"water optical column atlas", gpu::TextureFormat::Rgba32Uint, 16};
    FieldTexture intervals{"water optical interval atlas", gpu::TextureFormat::Rgba32Uint, 16};
};

// The views of the atlases bound for drawing.
struct WaterAtlasViews {
    const gpu::TextureView* columns = nullptr;
    const gpu::TextureView* intervals = nullptr;
};

// Work of the water effects kept between frames (a build in progress, an
// upload in flight); opaque here.
struct WaterOpticsWork {
    virtual ~WaterOpticsWork() = default;
};

struct WaterOpticsTables {
    std::unique_ptr<WaterOpticsWork> build;
    std::array<WaterOpticsAtlasPair, 2> atlases;
    std::optional<ColumnSet> requested;
    std::optional<ColumnSet> building;
    std::optional<ColumnSet> active;
    std::vector<UncoveredSpan> uncovered;
    std::unique_ptr<WaterOpticsWork> pending_upload;
    std::set<std::pair<std::int64_t, std::int64_t>> changed_columns;
    std::uint32_t upload_counter = 0;
    std::uint64_t version = 0;  // changes when the atlases are rebuilt

    // The columns around a changed cell whose page is requested must be
    // rebuilt.
    void note_changed_cell(const world::Cell3& cell);
    // Whether the active tables cover every listed page for this world.
    bool covers(const world::World& world, std::span<const ColumnPageKey> keys) const;
    // Distance from the eye to the nearest place of the listed pages that the
    // active tables do not cover: a float never above the exact distance, and
    // the exact one; +infinity when there is none.
    std::pair<float, double> covered_distance(const world::World& world, std::span<const ColumnPageKey> keys,
                                              const world::Position& eye) const;
    // Releases every texture and set; returns the bytes released.
    std::uint64_t clear(RetirementTally& tally);
    // Whether the tables hold any field texture.
    bool holds_field_textures() const noexcept;
    // The admitted views of the bound pair (atlases[0]); none while no pair
    // is bound. A commit binds both atlases and a clear releases both, so
    // one without the other is a broken invariant and stops.
    std::optional<WaterAtlasViews> admitted_atlas_views() const;
};

// What the upload of the tables reports.
struct WaterOpticsUploadStatus {
    bool uploaded = false;
    bool out_of_memory = false;
};

// The water effects' operations on the tables.
class WaterOpticsOps {
public:
    virtual ~WaterOpticsOps() = default;
    virtual core::Status<> add_band(WaterOpticsTables& tables, const world::World& world,
                                    std::span<const ColumnPageKey> columns, const RowRange& band,
                                    const world::Position& eye) = 0;
    virtual core::Status<> build(WaterOpticsTables& tables, const world::World& world, sim::Duration allowance) = 0;
    virtual core::Result<WaterOpticsUploadStatus> upload(WaterOpticsTables& tables, RetirementTally& tally) = 0;
    // Rebinds the water groups: with the tables' atlases when `with_tables`,
    // else with the empty textures.
    virtual void rebuild_groups(WaterOpticsTables& tables, bool with_tables) = 0;
};

// Until the water effects build tables: the requested pages and band become
// the active set at once, without GPU tables, so that the coverage queries
// and the first water of a chunk behave as with built tables.
class CoverageOnlyWaterOptics final : public WaterOpticsOps {
public:
    core::Status<> add_band(WaterOpticsTables& tables, const world::World& world,
                            std::span<const ColumnPageKey> columns, const RowRange& band,
                            const world::Position& eye) override;
    core::Status<> build(WaterOpticsTables& tables, const world::World&, sim::Duration) override {
        tables.active = tables.requested;
        return core::ok_unit;
    }
    core::Result<WaterOpticsUploadStatus> upload(WaterOpticsTables&, RetirementTally&) override {
        return WaterOpticsUploadStatus{};
    }
    void rebuild_groups(WaterOpticsTables&, bool) override {}
};

}  // namespace tovek::render
