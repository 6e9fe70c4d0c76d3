// The terrain overview: each pixel shows its column's top voxel shaded by
// damage and height, deep water over the terrain in the water's colour,
// shallow water as a tint; changed cells redraw only their pixel, and the
// changed rectangle is what goes to the texture. Colours are worked out by
// hand from the shading rule (shade 1 - 0.6 d / 63, height 0.72 + 0.28 y /
// EY, water mixed by depth times opacity).

#include "client/presentation/map_overview.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/os/clock.hpp"
#include "world/voxel.hpp"

namespace tovek::client {
namespace {

std::uint64_t voxel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint32_t damage = 0) {
    return std::uint64_t{r} | std::uint64_t{g} << 8 | std::uint64_t{b} << 16 | world::kSolidBit |
           std::uint64_t{damage} << 26;
}

world::WaterRegion water(std::uint64_t x, std::uint64_t z, std::uint64_t bottom, core::u128 top, std::uint8_t opacity,
                         std::array<std::uint8_t, 3> colour) {
    world::WaterRegion r;
    r.x0 = x;
    r.z0 = z;
    r.x1 = x + 1;
    r.z1 = z + 1;
    r.bottom = bottom;
    r.top = top;
    r.style.opacity = opacity;
    r.style.color = colour;
    return r;
}

std::array<std::uint8_t, 4> pixel(const TerrainOverview& o, std::uint32_t x, std::uint32_t y) {
    const auto p = o.pixels().subspan((std::size_t{y} * o.width() + x) * 4, 4);
    return {p[0], p[1], p[2], p[3]};
}

// A 4 x 8 x 2 world: its overview is 4 x 2 pixels, one cell each.
struct Fixture {
    os::ManualClock clock;
    world::World w = *world::World::create({{0, 0, 0}, {4, 8, 2}});
    TerrainOverview overview;

    Fixture() {
        EXPECT_TRUE(w.set_voxel({0, 3, 0}, voxel(200, 120, 40)));
        EXPECT_TRUE(w.set_voxel({0, 1, 0}, voxel(9, 9, 9)));  // below the top: unseen
        EXPECT_TRUE(w.set_voxel({1, 7, 0}, voxel(100, 100, 100, 63)));
        // Column 3: terrain at 1 under water from cell 2 to a level of 5.
        EXPECT_TRUE(w.set_voxel({3, 1, 0}, voxel(255, 255, 255)));
        const world::WaterRegion deep[] = {water(3, 0, 2, 5 * 256, 255, {0, 0, 200})};
        EXPECT_TRUE(w.replace_water_column(3, 0, deep));
        // Column (0, 1): terrain at 2 under half a cell of half-clear water.
        EXPECT_TRUE(w.set_voxel({0, 2, 1}, voxel(100, 100, 100)));
        const world::WaterRegion shallow[] = {water(0, 1, 3, 3 * 256 + 128, 128, {0, 0, 255})};
        EXPECT_TRUE(w.replace_water_column(0, 1, shallow));
        w.refresh_water_summary();
        overview.sync_world(w, 1);
    }
    void rasterize_all() { overview.rasterize(w, sim::Duration::max(), clock); }
};

TEST(TerrainOverview, PixelsShowTheTopVoxelShadedAndTheWaterOverIt) {
    Fixture f;
    ASSERT_EQ(f.overview.width(), 4u);
    ASSERT_EQ(f.overview.height(), 2u);
    EXPECT_EQ(f.overview.pending(), 8u);
    f.rasterize_all();
    EXPECT_EQ(f.overview.pending(), 0u);
    using P = std::array<std::uint8_t, 4>;
    // Height 0.72 + 0.28 * 3 / 8 = 0.825: 200, 120, 40 give 165, 99, 33.
    EXPECT_EQ(pixel(f.overview, 0, 0), (P{165, 99, 33, 255}));
    // Damage 63 shades by 0.4, height 7 by 0.965: 100 gives 38.6, so 39.
    EXPECT_EQ(pixel(f.overview, 1, 0), (P{39, 39, 39, 255}));
    // An empty column is transparent.
    EXPECT_EQ(pixel(f.overview, 2, 0), (P{0, 0, 0, 0}));
    // Water reaching cell 4 covers terrain at 1: the water's colour.
    EXPECT_EQ(pixel(f.overview, 3, 0), (P{0, 0, 200, 255}));
    // 100 at height 2 gives 79; half a cell of opacity 128 mixes by 64/255
    // towards the water: 79 - 79 * 64/255 = 59.2 and 79 + 176 * 64/255 = 123.2.
    EXPECT_EQ(pixel(f.overview, 0, 1), (P{59, 59, 123, 255}));
    // The whole picture goes to the texture once.
    EXPECT_EQ(f.overview.take_upload(), (OverviewRect{0, 0, 4, 2}));
    EXPECT_EQ(f.overview.take_upload(), std::nullopt);
}

TEST(TerrainOverview, AChangedCellRedrawsOnlyItsPixel) {
    Fixture f;
    f.rasterize_all();
    (void)f.overview.take_upload();
    ASSERT_TRUE(f.w.set_voxel({2, 0, 0}, voxel(255, 0, 0)));
    f.overview.mark_cell_dirty({2, 0, 0});
    f.overview.mark_cell_dirty({2, 5, 0});  // the same pixel: counted once
    f.overview.mark_cell_dirty({9, 0, 0});  // outside: ignored
    EXPECT_EQ(f.overview.pending(), 1u);
    f.rasterize_all();
    // Height 0.72 at the bottom: 255 gives 183.6, so 184.
    EXPECT_EQ(pixel(f.overview, 2, 0), (std::array<std::uint8_t, 4>{184, 0, 0, 255}));
    EXPECT_EQ(f.overview.take_upload(), (OverviewRect{2, 0, 1, 1}));
    // A redrawn pixel that did not change uploads nothing.
    f.overview.mark_cell_dirty({1, 0, 0});
    f.rasterize_all();
    EXPECT_EQ(f.overview.take_upload(), std::nullopt);
}

TEST(TerrainOverview, TheSameWorldKeepsThePictureAndANewInstanceRedrawsIt) {
    Fixture f;
    f.rasterize_all();
    (void)f.overview.take_upload();
    f.overview.sync_world(f.w, 1);  // the same world: nothing to do
    EXPECT_EQ(f.overview.pending(), 0u);
    f.overview.sync_world(f.w, 2);  // a new instance of the same bounds: redrawn, kept meanwhile
    EXPECT_EQ(f.overview.pending(), 8u);
    EXPECT_EQ(pixel(f.overview, 0, 0)[3], 255);
    f.overview.clear();
    EXPECT_EQ(f.overview.width(), 0u);
    EXPECT_TRUE(f.overview.pixels().empty());
}

// A zero offer takes exactly one search step per call: the first pixel is
// resumed call after call where the last one stopped, and the picture
// drawn so is the one a single unbounded call draws.
TEST(TerrainOverview, AZeroOfferTakesOneStepAndResumesThePixelWhereItStopped) {
    Fixture paced;
    Fixture whole;
    whole.rasterize_all();
    const std::uint64_t all_steps = whole.overview.work();
    std::uint64_t calls = 0, first_pixel_calls = 0;
    while (paced.overview.pending() > 0 && calls < 10'000) {
        paced.overview.rasterize(paced.w, sim::Duration{}, paced.clock);
        ++calls;
        EXPECT_EQ(paced.overview.work(), 1u);
        if (first_pixel_calls == 0 && paced.overview.pending() == 7) first_pixel_calls = calls;
    }
    EXPECT_EQ(paced.overview.pending(), 0u);
    // The first pixel (a terrain column and a water column) takes several
    // steps; none is taken twice.
    EXPECT_GT(first_pixel_calls, 1u);
    EXPECT_EQ(calls, all_steps);
    EXPECT_TRUE(std::equal(paced.overview.pixels().begin(), paced.overview.pixels().end(),
                           whole.overview.pixels().begin(), whole.overview.pixels().end()));
}

// A change inside the pixel whose search was cut short starts that pixel
// over: the colour shown is the changed cell's, not the one read before.
TEST(TerrainOverview, AChangeInsideAPausedPixelRestartsIt) {
    Fixture f;
    f.overview.rasterize(f.w, sim::Duration{}, f.clock);  // pixel (0, 0) paused after one step
    ASSERT_EQ(f.overview.pending(), 8u);
    ASSERT_TRUE(f.w.set_voxel({0, 6, 0}, voxel(0, 255, 0)));
    f.overview.mark_cell_dirty({0, 6, 0});
    EXPECT_EQ(f.overview.pending(), 8u);  // its bit was still set
    f.rasterize_all();
    // Height 0.72 + 0.28 * 6 / 8 = 0.93: 255 gives 237.15.
    EXPECT_EQ(pixel(f.overview, 0, 0), (std::array<std::uint8_t, 4>{0, 237, 0, 255}));
}

// Terrain not received yet: a pixel whose highest surface is unknown shows
// nothing, and one whose known voxel lies above the unknown part shows it.
TEST(TerrainOverview, UnknownTerrainShowsNothingUnlessAKnownVoxelLiesAboveIt) {
    os::ManualClock clock;
    world::World w = *world::World::create_uncovered({{0, 0, 0}, {32, 64, 16}});
    w.water = world::WaterColumns::known_dry(32, 16);
    // Of the columns x 16..31 the upper page slot (y 32..63) is received,
    // with one voxel at y 40; everything else is still unknown.
    std::uint64_t budget = ~std::uint64_t{0};
    ASSERT_TRUE(w.terrain.cover({16, 32, 0}, 0, w.extents(), budget));
    ASSERT_TRUE(w.set_voxel({20, 40, 0}, voxel(255, 255, 255)));
    TerrainOverview o;
    o.sync_world(w, 1);
    o.rasterize(w, sim::Duration::max(), clock);
    EXPECT_EQ(pixel(o, 5, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(o, 21, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    // Height 0.72 + 0.28 * 40 / 64 = 0.895: 255 gives 228.2.
    EXPECT_EQ(pixel(o, 20, 0), (std::array<std::uint8_t, 4>{228, 228, 228, 255}));
}

// A world wider than 512 cells: pixels cover several columns, and a cell
// marks the pixel that covers it.
TEST(TerrainOverview, AWideWorldSharesPixelsBetweenColumns) {
    os::ManualClock clock;
    world::World w = *world::World::create({{-10, 0, 0}, {1014, 4, 3}});
    TerrainOverview o;
    o.sync_world(w, 1);
    ASSERT_EQ(o.width(), 512u);
    ASSERT_EQ(o.height(), 3u);
    o.rasterize(w, sim::Duration::max(), clock);
    (void)o.take_upload();
    // Cell x = 1013 (relative 1023) lies in pixel (1024 * 512 - 1) / 1024 = 511.
    ASSERT_TRUE(w.set_voxel({1013, 0, 2}, voxel(255, 255, 255)));
    o.mark_cell_dirty({1013, 0, 2});
    o.rasterize(w, sim::Duration::max(), clock);
    EXPECT_EQ(o.take_upload(), (OverviewRect{511, 2, 1, 1}));
}

// A world 10 cells wide and 10,000 deep: 10 x 512 pixels. Pixel (3, 7)
// covers x 3 and z 136 to 155 (7 * 10000 / 512 = 136.7, 8 * 10000 / 512 =
// 156.25), and a change at either end marks that row: the two mappings agree.
TEST(TerrainOverview, ANarrowDeepWorldMapsPixelsAndCellsAlike) {
    const struct {
        std::int64_t z;
        std::uint32_t row;
    } cases[] = {{135, 6}, {136, 7}, {155, 7}, {156, 8}};
    for (const auto& c : cases) {
        os::ManualClock clock;
        world::World w = *world::World::create({{0, 0, 0}, {10, 4, 10000}});
        TerrainOverview o;
        o.sync_world(w, 1);
        ASSERT_EQ(o.width(), 10u);
        ASSERT_EQ(o.height(), 512u);
        o.rasterize(w, sim::Duration::max(), clock);
        (void)o.take_upload();
        const auto empty = pixel(o, 3, c.row);
        // The changed cell marks the pixel that covers it, and the voxel
        // shows there, not beside it.
        ASSERT_TRUE(w.set_voxel({3, 0, c.z}, voxel(200, 120, 40)));
        o.mark_cell_dirty({3, 0, c.z});
        o.rasterize(w, sim::Duration::max(), clock);
        EXPECT_EQ(o.take_upload(), (OverviewRect{3, c.row, 1, 1})) << c.z;
        EXPECT_NE(pixel(o, 3, c.row), empty) << c.z;
        EXPECT_EQ(pixel(o, 3, c.row - 1), empty) << c.z;
        EXPECT_EQ(pixel(o, 3, c.row + 1), empty) << c.z;
    }
}

}  // namespace
}  // namespace tovek::client
