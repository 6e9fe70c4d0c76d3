#pragma once
// The camera-ray water optics tables: for the chunks near the camera, every
// wet vertical interval of every water column, scanned from the world in
// small time-sliced steps, kept per column between builds, and uploaded into
// two integer atlases that the water shader walks.
//
// Column atlas (16-byte texels, four little-endian u32 words): n chunk
// descriptors (chunk x − anchor x, chunk z − anchor z, n + 256 i, flat flag),
// then 256 column records per chunk (first layer texel, layer count,
// resolved, a word of the chunk's zones in the first six records of a
// sloped chunk, else 0), index base + 16 local z + local x. Layer atlas: two texels
// per layer, ascending in a column: (bottom − anchor y, integer top − anchor
// y, top fraction in 1/256, colour RGBA bytes) and the four top corners as
// f32 above the integer top at (0,0), (0,1), (1,1), (1,0).

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/numeric.hpp"
#include "core/result.hpp"
#include "platform/gpu/device.hpp"
#include "platform/os/clock.hpp"
#include "render/water_optics_tables.hpp"
#include "world/world.hpp"

namespace tovek::render {

inline constexpr const char* kWaterBandText = "Invalid visible water optical band.";
inline constexpr const char* kWaterGridText = "Visible water chunk is outside its map grid.";
inline constexpr const char* kWaterPrecisionText = "Visible water optics exceed graphics coordinate precision.";
inline constexpr const char* kWaterAddressingText = "Visible water column table exceeds graphics addressing.";
inline constexpr const char* kWaterTerrainText = "Invalid visible water terrain coverage.";
inline constexpr const char* kWaterMemoryText = "Not enough memory for visible water optics.";

using OpticsTexel = std::array<std::uint32_t, 4>;

// The visible set a build is made for.
struct WaterOpticsRequest {
    std::vector<ColumnPageKey> chunks;  // chunk origins, sorted by (x, z), unique
    RowRange band;                      // [low, high) on the 32-row page grid
    world::Cell3 anchor{};              // origin of the 16 × 32 × 16 page holding the camera
    world::WorldBounds bounds;
    bool same_frame(const WaterOpticsRequest& o) const noexcept {
        return band == o.band && anchor == o.anchor && bounds == o.bounds;
    }
    friend bool operator==(const WaterOpticsRequest&, const WaterOpticsRequest&) = default;
};

// Rows (atlas-local) that every layer of an atlas lies within, with a row
// to spare each way for the shader's float rounding: rays outside them meet
// no water. Empty (low > high) when the atlas holds no layer.
struct WaterHeights {
    std::int32_t low = 1;
    std::int32_t high = 0;
    friend bool operator==(const WaterHeights&, const WaterHeights&) = default;
};
WaterHeights water_heights(std::span<const OpticsTexel> intervals) noexcept;

// One scanned column.
struct ColumnOptics {
    std::vector<OpticsTexel> intervals;  // two texels per wet interval, ascending
    std::vector<std::array<std::int64_t, 2>> unresolved;  // world heights [lo, hi)
    bool resolved = false;
    std::uint64_t bytes() const noexcept { return 56 + 16 * (intervals.size() + unresolved.size()); }
};

// A finished build waiting for its upload.
struct WaterOpticsResult {
    WaterOpticsRequest request;
    std::vector<OpticsTexel> columns;
    std::vector<OpticsTexel> intervals;
    std::vector<UncoveredSpan> unresolved;
};

using ColumnXZ = std::pair<std::int64_t, std::int64_t>;

// The cached columns of one chunk, by local index 16 z + x: a build walks a
// chunk's columns in that order, so it finds its chunk once and then indexes.
struct ChunkColumnCache {
    std::array<ColumnOptics, 256> columns;
    std::bitset<256> present;
    std::uint64_t bytes = 0;  // of the present columns
};

// Everything of the tables but the textures; kept in WaterOpticsTables::build
// so that clearing the tables drops it too.
struct WaterOpticsState final : WaterOpticsWork {
    std::optional<WaterOpticsRequest> requested;
    std::optional<WaterOpticsRequest> scanned_for;
    std::optional<WaterOpticsRequest> committed;
    std::optional<WaterOpticsResult> awaiting;

    // A column being scanned from the world.
    struct ColumnScan {
        world::WaterScan scan;
        std::optional<world::WaterRegion> region;
        core::i128 start = 0;   // clipped bottom, rows above min y
        core::i128 end = 0;     // clipped level, 1/256 rows above min y
        core::i128 height = 0;  // scan height, rows above min y
        std::optional<core::i128> open_bottom;  // rows
        core::i128 open_top = 0;                // 1/256 rows
        ColumnOptics column;
        std::int64_t x = 0, z = 0;
    };
    struct Build {
        WaterOpticsResult result;
        std::set<ColumnXZ> dirty;
        std::uint64_t cursor = 0;       // column position, 0 … 256 n
        std::uint64_t copy_cursor = 0;  // texel inside the current column
        std::optional<ColumnScan> scan;
        // The cache entry of the cursor's chunk, found when the cursor
        // entered it; entries leave the cache only between builds.
        ChunkColumnCache* chunk = nullptr;
        std::uint64_t chunk_index = 0;
    };
    std::optional<Build> build;

    std::map<ColumnPageKey, std::unique_ptr<ChunkColumnCache>> cache;  // by chunk origin
    std::uint64_t cache_bytes = 0;
    std::uint64_t scanned_columns = 0;

    // Running cost of one slice, seconds.
    bool has_cost = false;
    double cost = 0.0;
    double jitter = 0.0;

    std::uint32_t committed_columns = 0;
    std::uint32_t committed_intervals = 0;
    WaterHeights committed_heights;
    std::uint64_t generation = 0;
};

// The state inside the tables, created on first use.
WaterOpticsState& water_optics_state(WaterOpticsTables& tables);
const WaterOpticsState* find_water_optics_state(const WaterOpticsTables& tables) noexcept;

// The optics operations the chunk code calls; `bind` rebuilds the water bind
// groups, with the bound atlases (tables.atlases[0]) or the empty ones.
class WaterOptics final : public WaterOpticsOps {
public:
    using Binder = std::function<void(WaterOpticsTables& tables, bool with_tables)>;
    WaterOptics(gpu::Device device, gpu::Queue queue, const os::Clock& clock, Binder bind = {});

    // Chooses the visible set: band snapped to the 32-row page grid (kept
    // while it holds the new one), the anchor on the camera's page.
    static core::Status<> set_request(WaterOpticsState& state, const world::World& world,
                                      std::span<const ColumnPageKey> chunks, const RowRange& band,
                                      const world::Position& camera);
    // Spends up to `allowance` on the build; true once a finished build
    // waits for upload or the committed tables match the request.
    core::Result<bool> build_tables(WaterOpticsTables& tables, const world::World& world, sim::Duration allowance);

    core::Status<> add_band(WaterOpticsTables& tables, const world::World& world,
                            std::span<const ColumnPageKey> columns, const RowRange& band,
                            const world::Position& eye) override;
    core::Status<> build(WaterOpticsTables& tables, const world::World& world, sim::Duration allowance) override;
    core::Result<WaterOpticsUploadStatus> upload(WaterOpticsTables& tables, RetirementTally& tally) override;
    void rebuild_groups(WaterOpticsTables& tables, bool with_tables) override;

private:
    gpu::Device device_;
    gpu::Queue queue_;
    const os::Clock* clock_;
    Binder bind_;
};

}  // namespace tovek::render
