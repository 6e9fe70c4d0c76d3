// The water optics tables built from a small world: a pool whose level has a
// fraction, part of it under a solid overhang, a column reaching into a
// terrain page that was never received, a chunk whose water page is
// missing and a dry chunk; built with a manual clock and uploaded on the
// fake GPU backend.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <limits>
#include <memory>
#include <vector>

#include "platform/gpu/gpu_fixture.hpp"
#include "platform/os/clock.hpp"
#include "mesh/water_surface.hpp"
#include "render/water/water_optics.hpp"
#include "world/world.hpp"

namespace tovek::render::water_optics_build_test {
namespace {

using world::Cell3;

constexpr std::int64_t kMinX = -16, kMinY = -32, kMinZ = 16;

// A clock that moves 1 ms after every reading and counts them.
class SteppingClock final : public os::Clock {
public:
    os::MonotonicTime now_monotonic() const override {
        const os::MonotonicTime t = time_;
        time_ += std::chrono::milliseconds(1);
        reads_ += 1;
        return t;
    }
    os::WallTime now_wall() const override { return {}; }
    int reads() const { return reads_; }

private:
    mutable os::MonotonicTime time_{std::chrono::seconds(5)};
    mutable int reads_ = 0;
};

world::WaterRegion region(std::uint64_t x, std::uint64_t z, std::uint64_t bottom, core::u128 top) {
    world::WaterRegion r;
    r.x0 = x;
    r.z0 = z;
    r.x1 = x + 1;
    r.z1 = z + 1;
    r.bottom = bottom;
    r.top = top;
    r.style.color = {40, 90, 160};
    r.style.opacity = 200;
    return r;
}

// 64 × 64 × 16 cells from (−16, −32, 16): chunks A (x −16), B (0), C (16),
// D (32). A holds a pool in columns 2…9 × 2…9 from row 4 to 10.5 with a
// solid overhang at row 8 over columns 6…9; B has water from row 28 to 40 in
// column (20, 5) whose terrain above row 32 is unknown; C's water page is
// unknown; D is dry.
world::World make_fixture() {
    auto made = world::World::create_uncovered(world::WorldBounds{{kMinX, kMinY, kMinZ}, {kMinX + 64, kMinY + 64, kMinZ + 16}});
    EXPECT_TRUE(made);
    world::World w = std::move(*made);
    std::uint64_t budget = std::uint64_t(1) << 30;
    for (std::uint64_t x = 0; x < 64; x += 16)
        for (std::uint64_t y = 0; y < 64; y += 32)
            if (!(x == 16 && y == 32)) {
                EXPECT_TRUE(w.terrain.cover({x, y, 0}, 0, w.extents(), budget));
            }
    for (std::uint64_t x = 0; x < 64; ++x) {
        if (x >= 32 && x < 48) continue;  // chunk C: never received
        for (std::uint64_t z = 0; z < 16; ++z) {
            std::vector<world::WaterRegion> regions;
            if (x >= 2 && x <= 9 && z >= 2 && z <= 9) regions.push_back(region(x, z, 4, 10 * 256 + 128));
            if (x == 20 && z == 5) regions.push_back(region(x, z, 28, 40 * 256));
            EXPECT_TRUE(w.replace_water_column(x, z, regions)) << x << "," << z;
        }
    }
    for (std::int64_t x = 6; x <= 9; ++x)
        for (std::int64_t z = 2; z <= 9; ++z)
            EXPECT_TRUE(w.set_voxel({kMinX + x, kMinY + 8, kMinZ + z}, 0x808080u | world::kSolidBit));
    return w;
}

const std::vector<ColumnPageKey> kAllChunks{{-16, 16}, {0, 16}, {16, 16}, {32, 16}};
const world::Position kCamera{{-10, 0, 20}, {0.5f, 0.5f, 0.5f}};

OpticsTexel layer(std::int32_t bottom, std::int32_t top, std::uint32_t fraction) {
    return {std::uint32_t(bottom), std::uint32_t(top), fraction, 40u | 90u << 8 | 160u << 16 | 200u << 24};
}
OpticsTexel corners(float c) {
    const std::uint32_t w = std::bit_cast<std::uint32_t>(c);
    return {w, w, w, w};
}

struct Rig {
    world::World world = make_fixture();
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(100)}};
    std::unique_ptr<gpu::testing::GpuDevice> gpu = gpu::testing::GpuDevice::open(gpu::BackendKind::Fake);
    WaterOptics optics{gpu->device, gpu->queue, clock};
    WaterOpticsTables tables;
    RetirementTally tally;

    WaterOpticsState& state() { return water_optics_state(tables); }
    void request(std::span<const ColumnPageKey> chunks, const world::Position& camera = kCamera,
                 RowRange band = {-32, 32}) {
        auto r = optics.add_band(tables, world, chunks, band, camera);
        ASSERT_TRUE(r) << r.error().message();
    }
    bool build() {
        auto r = optics.build_tables(tables, world, sim::Duration::from_seconds(1.0));
        EXPECT_TRUE(r) << r.error().message();
        return r && *r;
    }
    WaterOpticsUploadStatus upload() {
        for (int i = 0; i < 8; ++i) {
            auto r = optics.upload(tables, tally);
            EXPECT_TRUE(r) << r.error().message();
            if (!r || r->uploaded) return r ? *r : WaterOpticsUploadStatus{};
            (void)gpu->device.poll(true);
        }
        return {};
    }
};

TEST(WaterOpticsBuild, TheViewsWaterRowsBoundEveryLayerWithARowToSpare) {
    const auto word = [](std::int32_t v) { return std::bit_cast<std::uint32_t>(v); };
    const auto corners = [](float a, float b, float c, float d) {
        return OpticsTexel{std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b),
                           std::bit_cast<std::uint32_t>(c), std::bit_cast<std::uint32_t>(d)};
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    struct Row {
        const char* what;
        std::vector<OpticsTexel> layers;
        WaterHeights want;
    };
    const Row rows[] = {
        {"no layer", {}, WaterHeights{1, 0}},
        {"level 10.5 from row 4", {{word(4), word(10), 128, 0}, corners(0.5f, 0.25f, 0.0f, 0.5f)}, WaterHeights{3, 12}},
        {"corners below the reference", {{word(4), word(10), 0, 0}, corners(-0.5f, -1.0f, 0.0f, -0.25f)}, WaterHeights{3, 11}},
        {"a corner a whole row up", {{word(-2), word(6), 0, 0}, corners(0.0f, 1.0f, 0.0f, 0.0f)}, WaterHeights{-3, 8}},
        {"two layers",
         {{word(-3), word(0), 0, 0}, corners(0.2f, 0.0f, 0.0f, 0.0f), {word(2), word(7), 0, 0}, corners(0.2f, 0.1f, 0.0f, 0.0f)},
         WaterHeights{-4, 9}},
        {"a NaN corner: no bound above", {{word(4), word(10), 0, 0}, corners(0.0f, nan, 0.0f, 0.0f)}, WaterHeights{3, kMost}},
        {"rows at the ends of the words", {{word(kLeast), word(kMost), 0, 0}, corners(0.0f, 0.0f, 0.0f, 0.0f)},
         WaterHeights{kLeast, kMost}},
    };
    for (const Row& r : rows) EXPECT_EQ(water_heights(r.layers), r.want) << r.what;
}

TEST(WaterOpticsBuild, TablesOfThePoolOverhangUnknownTerrainAndMissingPage) {
    Rig rig;
    rig.request(kAllChunks);
    ASSERT_TRUE(rig.build());
    const WaterOpticsResult& out = *rig.state().awaiting;
    ASSERT_EQ(out.columns.size(), 257u * 4);
    // The anchor is the camera's page: (−16, 0, 16).
    EXPECT_EQ(out.request.anchor, (Cell3{-16, 0, 16}));
    EXPECT_EQ(out.request.band, (RowRange{-32, 32}));
    // Descriptors: offsets from the anchor, bases, and only the dry chunk flat.
    EXPECT_EQ(out.columns[0], (OpticsTexel{0, 0, 4, 0}));
    EXPECT_EQ(out.columns[1], (OpticsTexel{16, 0, 4 + 256, 0}));
    EXPECT_EQ(out.columns[2], (OpticsTexel{32, 0, 4 + 512, 0}));
    EXPECT_EQ(out.columns[3], (OpticsTexel{48, 0, 4 + 768, 1}));

    auto record = [&](std::uint64_t chunk, std::uint64_t x, std::uint64_t z) {
        return out.columns[4 + 256 * chunk + 16 * z + x];
    };
    // An open pool column: one layer from row 4 (−28 from the anchor) to
    // 10.5 (integer top −22, fraction 128) with a flat surface half a cell up.
    const OpticsTexel open = record(0, 3, 3);
    EXPECT_EQ(open[1], 1u);
    EXPECT_EQ(open[2], 1u);
    EXPECT_EQ(out.intervals[open[0]], layer(-28, -22, 128));
    EXPECT_EQ(out.intervals[open[0] + 1], corners(0.5f));
    // Under the overhang: water up to the solid row (top −24, fraction 0,
    // corners 0), then again above it up to the surface.
    const OpticsTexel covered = record(0, 7, 5);
    ASSERT_EQ(covered[1], 2u);
    EXPECT_EQ(covered[2], 1u);
    EXPECT_EQ(out.intervals[covered[0]], layer(-28, -24, 0));
    EXPECT_EQ(out.intervals[covered[0] + 1], corners(0.0f));
    EXPECT_EQ(out.intervals[covered[0] + 2], layer(-23, -22, 128));
    // A dry column: resolved, no layers.
    EXPECT_EQ(record(0, 0, 0)[1], 0u);
    EXPECT_EQ(record(0, 0, 0)[2], 1u);
    // Water reaching into unknown terrain: the known part as a layer, the
    // column unresolved from row 32 up to the water's top.
    const OpticsTexel reaching = record(1, 4, 5);
    EXPECT_EQ(reaching[1], 1u);
    EXPECT_EQ(reaching[2], 0u);
    EXPECT_EQ(out.intervals[reaching[0]], layer(-4, 0, 0));
    // A missing water page: nothing resolved, the whole band unresolved.
    EXPECT_EQ(record(2, 0, 0)[1], 0u);
    EXPECT_EQ(record(2, 0, 0)[2], 0u);
    // The zones of the sloped chunks ride in the last word of their first
    // six records. The pool's columns hold no single layer of one dye, so
    // it has no middle zone: nothing below its lowest bottom (row −28) and
    // above its highest top (−22 + 0.5), a margin of 1/64 away.
    auto zone = [&](std::uint64_t chunk, std::uint64_t k) { return std::bit_cast<float>(record(chunk, k, 0)[3]); };
    EXPECT_EQ(zone(0, 0), -28.015625f);
    EXPECT_GT(zone(0, 1), 1e38f);
    EXPECT_LT(zone(0, 2), -1e38f);
    EXPECT_EQ(zone(0, 3), -21.484375f);
    EXPECT_EQ(record(0, 4, 0)[3], 0u);
    EXPECT_EQ(record(0, 5, 0)[3], 1u);
    EXPECT_EQ(record(0, 6, 0)[3], 0u);
    // The missing page holds no layer: nothing anywhere. The dry chunk is
    // flat: its records stay equal.
    EXPECT_GT(zone(2, 0), 1e38f);
    EXPECT_EQ(record(2, 5, 0)[3], 1u);
    for (std::uint64_t x = 0; x < 16; ++x) EXPECT_EQ(record(3, x, 0), record(3, 0, 0));
    std::vector<UncoveredSpan> reaching_bands, missing_bands;
    for (const UncoveredSpan& s : out.unresolved) (s.x == 4 ? reaching_bands : missing_bands).push_back(s);
    ASSERT_EQ(reaching_bands.size(), 1u);
    EXPECT_EQ(reaching_bands[0].z, 21);
    EXPECT_EQ(reaching_bands[0].low, 0);
    EXPECT_EQ(reaching_bands[0].high, 8);
    EXPECT_EQ(missing_bands.size(), 256u);
    for (const UncoveredSpan& s : missing_bands) {
        EXPECT_TRUE(s.x >= 16 && s.x < 32) << s.x;
        EXPECT_EQ(s.low, -32);
        EXPECT_EQ(s.high, 32);
    }
    // 64 pool columns with one or two layers.
    EXPECT_EQ(out.intervals.size(), 2u * (32 + 2 * 32) + 2);
}

TEST(WaterOpticsBuild, UploadSizesFollowTheChunkCountAndCommit) {
    struct Case {
        std::size_t chunks;
        Size2 columns;
    };
    for (const Case c : {Case{0, {1, 1}}, Case{1, {17, 16}}, Case{2, {23, 23}}, Case{4, {33, 32}}}) {
        SCOPED_TRACE(c.chunks);
        Rig rig;
        rig.request(std::span(kAllChunks).first(c.chunks));
        ASSERT_TRUE(rig.build());
        const auto status = rig.upload();
        ASSERT_TRUE(status.uploaded);
        EXPECT_EQ(rig.tables.atlases[0].columns.admitted_size(), c.columns);
        EXPECT_EQ(rig.state().committed_columns, 257u * c.chunks);
        EXPECT_EQ(rig.state().generation, 1u);
        ASSERT_TRUE(rig.tables.active);
        EXPECT_EQ(rig.tables.active->keys.size(), c.chunks);
        EXPECT_FALSE(rig.state().awaiting);
        // Committed and unchanged: ready at once, nothing more to upload.
        EXPECT_TRUE(rig.build());
        EXPECT_FALSE(rig.state().awaiting);
        EXPECT_FALSE(rig.upload().uploaded);
    }
}

// Bind groups take the views of the pair the last commit bound, and none
// before the first commit or after a clear; a bound pair missing one atlas
// is a broken invariant.
TEST(WaterOpticsBuild, TheAdmittedViewsAreThoseOfThePairBoundLast) {
    Rig rig;
    EXPECT_FALSE(rig.tables.admitted_atlas_views());
    const auto expect_bound = [&](Size2 columns) {
        const auto views = rig.tables.admitted_atlas_views();
        ASSERT_TRUE(views);
        const WaterOpticsAtlasPair& bound = rig.tables.atlases[0];
        EXPECT_EQ(bound.columns.admitted_size(), columns);
        EXPECT_EQ(views->columns, &bound.columns.view());
        EXPECT_EQ(views->intervals, &bound.intervals.view());
    };
    for (const auto& [chunks, columns] : {std::pair{std::size_t{1}, Size2{17, 16}}, std::pair{std::size_t{4}, Size2{33, 32}}}) {
        SCOPED_TRACE(chunks);
        rig.request(std::span(kAllChunks).first(chunks));
        ASSERT_TRUE(rig.build());
        ASSERT_TRUE(rig.upload().uploaded);
        expect_bound(columns);
    }
    // The staging pair may hold textures; they are not bound.
    EXPECT_TRUE(rig.tables.atlases[1].columns.has_admitted());
    rig.tables.clear(rig.tally);
    EXPECT_FALSE(rig.tables.admitted_atlas_views());

    FieldTexture& alone = rig.tables.atlases[0].columns;
    for (int i = 0; i < 8 && !alone.has_admitted(); ++i) {
        ASSERT_TRUE(alone.prepare(rig.gpu->device, {1, 1}, rig.tally, rig.clock));
        (void)rig.gpu->device.poll(true);
    }
    ASSERT_TRUE(alone.has_admitted());
    EXPECT_DEATH((void)rig.tables.admitted_atlas_views(), "admitted field texture");
}

TEST(WaterOpticsBuild, RequestsAreRefusedWithTheirTexts) {
    struct Case {
        std::vector<ColumnPageKey> chunks;
        RowRange band;
        const char* text;
    };
    const std::vector<Case> cases{
        {kAllChunks, {32, 40}, kWaterBandText},     // above the world
        {kAllChunks, {-90, -32}, kWaterBandText},   // below it
        {{{-8, 16}}, {-32, 32}, kWaterGridText},    // off the 16-cell grid
        {{{48, 16}}, {-32, 32}, kWaterGridText},    // past the world's end
        {{{-16, 0}}, {-32, 32}, kWaterGridText},    // before its start
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.request(kAllChunks);
        const WaterOpticsRequest before = *rig.state().requested;
        auto r = rig.optics.add_band(rig.tables, rig.world, c.chunks, c.band, kCamera);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.text);
        EXPECT_EQ(*rig.state().requested, before) << "a refused request changes nothing";
    }
}

TEST(WaterOpticsBuild, TheColumnCacheFollowsDirtyColumnsAndTheCameraPage) {
    Rig rig;
    rig.request(kAllChunks);
    ASSERT_TRUE(rig.build());
    ASSERT_TRUE(rig.upload().uploaded);
    const std::uint64_t first = rig.state().scanned_columns;
    EXPECT_EQ(first, 4u * 256);

    // Same request inside the same page, a narrower band: kept, ready.
    rig.request(kAllChunks, world::Position{{-3, 20, 30}, {0.1f, 0.2f, 0.3f}}, {-10, 5});
    EXPECT_EQ(rig.state().requested->band, (RowRange{-32, 32}));
    EXPECT_TRUE(rig.build());
    EXPECT_FALSE(rig.state().awaiting);

    // One changed cell marks its 3 × 3 columns; only those are rescanned.
    rig.tables.note_changed_cell({-13, -20, 19});
    EXPECT_EQ(rig.tables.changed_columns.size(), 9u);
    ASSERT_TRUE(rig.build());
    EXPECT_EQ(rig.state().scanned_columns, first + 9);
    ASSERT_TRUE(rig.upload().uploaded);

    // A shorter chunk list evicts the columns of the chunks it left out and
    // keeps the others: going back rescans only the evicted ones, into the
    // same tables, and the cache's bytes come back to what they were.
    const std::uint64_t all_bytes = rig.state().cache_bytes;
    const auto all_tables = rig.state().committed_intervals;
    rig.request(std::span(kAllChunks).subspan(1, 2));
    ASSERT_TRUE(rig.build());
    EXPECT_EQ(rig.state().scanned_columns, first + 9);
    EXPECT_LT(rig.state().cache_bytes, all_bytes);
    EXPECT_GT(rig.state().cache_bytes, 0u);
    ASSERT_TRUE(rig.upload().uploaded);
    rig.request(kAllChunks);
    ASSERT_TRUE(rig.build());
    EXPECT_EQ(rig.state().scanned_columns, first + 9 + 2 * 256);
    EXPECT_EQ(rig.state().cache_bytes, all_bytes);
    ASSERT_TRUE(rig.upload().uploaded);
    EXPECT_EQ(rig.state().committed_intervals, all_tables);
    const std::uint64_t kept = rig.state().scanned_columns - first - 9;

    // Another camera page moves the anchor and drops the whole cache.
    rig.request(kAllChunks, world::Position{{20, 0, 20}, {0.5f, 0.5f, 0.5f}});
    EXPECT_EQ(rig.state().requested->anchor, (Cell3{16, 0, 16}));
    ASSERT_TRUE(rig.build());
    EXPECT_EQ(rig.state().scanned_columns, first + 9 + kept + 4 * 256);
    EXPECT_EQ(rig.state().awaiting->columns[0][0], std::uint32_t(-32));
}

TEST(WaterOpticsBuild, TheBandCutsRegionsAndSkipsThoseOutsideIt) {
    // Band [−32, 0): the water of column (20, 5), rows 28 to 40 above the
    // bottom (−4 to 8), ends at the band top with fraction 0 and flat
    // corners; the column stays resolved, the unknown terrain lies above.
    Rig below;
    const std::vector<ColumnPageKey> b{{0, 16}, {-16, 16}};
    below.request(b, world::Position{{-10, -20, 20}, {}}, {-32, 0});
    EXPECT_EQ(below.state().requested->anchor, (Cell3{-16, -32, 16}));
    ASSERT_TRUE(below.build());
    const WaterOpticsResult& cut = *below.state().awaiting;
    const OpticsTexel reaching = cut.columns[2 + 256 + 16 * 5 + 4];
    ASSERT_EQ(reaching[1], 1u);
    EXPECT_EQ(reaching[2], 1u);
    EXPECT_EQ(cut.intervals[reaching[0]], layer(28, 32, 0));
    EXPECT_EQ(cut.intervals[reaching[0] + 1], corners(0.0f));
    EXPECT_TRUE(cut.unresolved.empty());

    // Band [0, 32): the pool (rows −28 to −21.5) lies wholly below it.
    Rig above;
    above.request(b, kCamera, {0, 32});
    ASSERT_TRUE(above.build());
    const WaterOpticsResult& out = *above.state().awaiting;
    EXPECT_EQ(out.columns[2 + 16 * 3 + 3][1], 0u);
    EXPECT_EQ(out.columns[2 + 16 * 3 + 3][2], 1u);
}

TEST(WaterOpticsBuild, SlicesFollowTheirCostAndLongColumnsCopyInPieces) {
    // 33 layers in one column: 66 texels, copied 64 then 2.
    auto made = world::World::create(world::WorldBounds{{0, 0, 0}, {16, 64, 16}});
    ASSERT_TRUE(made);
    world::World w = std::move(*made);
    std::vector<world::WaterRegion> regions;
    for (std::uint64_t k = 0; k < 33; ++k) regions.push_back(region(0, 0, k, k * 256 + 100));
    ASSERT_TRUE(w.replace_water_column(0, 0, regions));

    SteppingClock clock;
    auto gpu = gpu::testing::GpuDevice::open(gpu::BackendKind::Fake);
    WaterOptics optics(gpu->device, gpu->queue, clock);
    WaterOpticsTables tables;
    const std::vector<ColumnPageKey> chunk{{0, 0}};
    ASSERT_TRUE(optics.add_band(tables, w, chunk, {0, 64}, world::Position{{1, 1, 1}, {}}));
    // 1 ms a slice and 2.5 ms allowed: the first slice has no estimate, the
    // second is expected to fit (1 + 1 ≤ 2.5), a third not (2 + 1 > 2.5).
    auto r = optics.build_tables(tables, w, sim::Duration::from_seconds(0.0025));
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    EXPECT_EQ(clock.reads(), 3);
    WaterOpticsState& s = water_optics_state(tables);
    EXPECT_DOUBLE_EQ(s.cost, 0.001);
    EXPECT_DOUBLE_EQ(s.jitter, 0.0);

    // At 1.5 ms each call runs exactly one slice; watch the long column's copy.
    std::vector<std::uint64_t> copy_cursors;
    for (int i = 0; i < 5000 && !s.awaiting; ++i) {
        auto step = optics.build_tables(tables, w, sim::Duration::from_seconds(0.0015));
        ASSERT_TRUE(step);
        if (s.build && s.build->cursor == 0) copy_cursors.push_back(s.build->copy_cursor);
    }
    ASSERT_TRUE(s.awaiting);
    EXPECT_NE(std::find(copy_cursors.begin(), copy_cursors.end(), 64u), copy_cursors.end());
    const WaterOpticsResult& out = *s.awaiting;
    ASSERT_EQ(out.columns[1][1], 33u);
    ASSERT_EQ(out.intervals.size(), 66u);
    for (std::uint32_t k = 0; k < 33; ++k) {
        EXPECT_EQ(out.intervals[2 * k][0], k);
        EXPECT_EQ(out.intervals[2 * k][2], 100u);
    }
}

TEST(WaterOpticsBuild, TakingTheNextRegionIsOneStepHoweverDeepTheWorldsTree) {
    // One chunk: 255 dry columns take two slices each (start the scan, find
    // it exhausted), the wet one four (start, take its region, one terrain
    // step up to the level, exhausted), and a last slice copies the last
    // column: 515 slices, 516 clock readings with the call's own. The world's
    // size, and so the depth of its water tree, must not change the count.
    for (const std::int64_t side : {16, 4096}) {
        auto made = world::World::create(world::WorldBounds{{0, 0, 0}, {side, 64, side}});
        ASSERT_TRUE(made);
        world::World w = std::move(*made);
        const world::WaterRegion pool = region(3, 5, 2, 9 * 256 + 40);
        ASSERT_TRUE(w.replace_water_column(3, 5, std::span(&pool, 1)));

        SteppingClock clock;
        auto gpu = gpu::testing::GpuDevice::open(gpu::BackendKind::Fake);
        WaterOptics optics(gpu->device, gpu->queue, clock);
        WaterOpticsTables tables;
        const std::vector<ColumnPageKey> chunk{{0, 0}};
        ASSERT_TRUE(optics.add_band(tables, w, chunk, {0, 64}, world::Position{{1, 1, 1}, {}}));
        auto r = optics.build_tables(tables, w, sim::Duration::from_seconds(1e6));
        ASSERT_TRUE(r);
        EXPECT_TRUE(*r);
        EXPECT_EQ(clock.reads(), 516) << "world side " << side;
        EXPECT_EQ(water_optics_state(tables).awaiting->intervals.size(), 2u);
    }
}

TEST(WaterOpticsBuild, CornerHeightsAreTheMeshersForEveryLayerThatReachesItsLevel) {
    // Uneven ground under water of varying levels; some columns hold two
    // regions split by a solid slab, some are dry, some stand under a roof
    // cell. Every corner of a layer at its region's level must equal the
    // mesher's own height for that region, however the build shares work
    // between the columns around a corner.
    auto made = world::World::create(world::WorldBounds{{-16, -8, 32}, {16, 24, 64}});
    ASSERT_TRUE(made);
    world::World w = std::move(*made);
    const world::WorldBounds& b = w.bounds;
    for (std::uint64_t x = 0; x < 32; ++x)
        for (std::uint64_t z = 0; z < 32; ++z) {
            const std::int64_t wx = b.min[0] + std::int64_t(x), wz = b.min[2] + std::int64_t(z);
            const std::uint64_t ground = 2 + (x * 3 + z * 5) % 4;
            for (std::uint64_t y = 0; y < ground; ++y)
                ASSERT_TRUE(w.set_voxel({wx, b.min[1] + std::int64_t(y), wz}, world::kSolidBit | 0x404040u));
            if ((x + z) % 7 == 0) continue;  // dry
            std::vector<world::WaterRegion> regions;
            if (x % 5 == 2 && z % 3 == 1) {
                ASSERT_TRUE(w.set_voxel({wx, b.min[1] + 9, wz}, world::kSolidBit | 0x404040u));
                regions.push_back(region(x, z, ground, 9 * 256));
                regions.push_back(region(x, z, 10, 12 * 256 + (x * 19) % 256));
            } else {
                regions.push_back(region(x, z, ground, (7 + (x * z) % 3) * 256 + (x * 37 + z * 11) % 256));
            }
            if (x % 6 == 4 && z % 4 == 0) {
                ASSERT_TRUE(w.set_voxel({wx, b.min[1] + 8, wz}, world::kSolidBit | 0x404040u));
            }
            ASSERT_TRUE(w.replace_water_column(x, z, regions)) << x << "," << z;
        }

    os::ManualClock clock;
    auto gpu = gpu::testing::GpuDevice::open(gpu::BackendKind::Fake);
    WaterOptics optics(gpu->device, gpu->queue, clock);
    WaterOpticsTables tables;
    const std::vector<ColumnPageKey> chunks{{-16, 32}, {-16, 48}, {0, 32}, {0, 48}};
    ASSERT_TRUE(optics.add_band(tables, w, chunks, {-8, 24}, world::Position{{0, 0, 40}, {}}));
    auto r = optics.build_tables(tables, w, sim::Duration::from_seconds(1e6));
    ASSERT_TRUE(r && *r);
    const WaterOpticsResult& out = *water_optics_state(tables).awaiting;
    const std::int64_t anchor_y = water_optics_state(tables).requested->anchor[1];

    const std::array<std::array<std::int64_t, 2>, 4> at{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    int checked = 0, shared_corners = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i)
        for (std::int64_t lz = 0; lz < 16; ++lz)
            for (std::int64_t lx = 0; lx < 16; ++lx) {
                const std::int64_t x = chunks[i][0] + lx, z = chunks[i][1] + lz;
                const OpticsTexel& record = out.columns[chunks.size() + 256 * i + std::size_t(16 * lz + lx)];
                const auto list = w.water.regions_of(std::uint64_t(x - b.min[0]), std::uint64_t(z - b.min[2]));
                for (std::uint32_t k = 0; k < record[1]; ++k) {
                    const OpticsTexel& layer = out.intervals[record[0] + 2 * k];
                    const OpticsTexel& corner = out.intervals[record[0] + 2 * k + 1];
                    const std::int64_t top_row = std::int32_t(layer[1]) + anchor_y;
                    const core::u128 level = core::u128(top_row - b.min[1]) * 256 + layer[2];
                    const auto own = std::find_if(list.begin(), list.end(),
                                                  [&](const world::WaterRegion& g) { return g.top == level; });
                    if (own == list.end()) continue;  // a layer cut below its level
                    for (int c = 0; c < 4; ++c) {
                        const float want = mesh::water_corner_height(w, mesh::ColumnRegion{&*own, x, z}, x + at[c][0],
                                                                     z + at[c][1], top_row);
                        EXPECT_EQ(std::bit_cast<std::uint32_t>(want), corner[c])
                            << "column (" << x << ", " << z << ") layer " << k << " corner " << c;
                        ++checked;
                        if (want != float(layer[2]) / 256.0f) ++shared_corners;
                    }
                }
            }
    EXPECT_GT(checked, 3000);
    // The fixture joins water across corners, not only flat tops.
    EXPECT_GT(shared_corners, checked / 4);
}

}  // namespace
}  // namespace tovek::render::water_optics_build_test
