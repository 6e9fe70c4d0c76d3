/*
 * Checks the arithmetic that maps a world of up to 2^64 - 1 cells per axis onto pages of 16 x 32 x
 * 16 cells: extents, alignment, page counts, the pages around a position and the distance to
 * absent terrain. Tables of named cases go through one function each, and a mismatch prints the
 * case's name. World bounds and positions are signed absolute cells, while boxes, extents and cuts
 * are unsigned and count from the world's minimum. Upper ends are exclusive.
 */
#include "world/page_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace tovek::world::page_grid_test {
namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr float kInff = std::numeric_limits<float>::infinity();

TEST(PageGrid, WorldExtents) {
    // Each extent is max minus min: 11 - (-5) = 16, 32 - 0 = 32 and 8 - 7 = 1.
    EXPECT_EQ(world_extents({{-5, 0, 7}, {11, 32, 8}}), (TerrainCell{16, 32, 1}));
    // kMax - kMin is 2^64 - 1, which would overflow a signed subtraction but just fits the
    // unsigned extent.
    EXPECT_EQ(world_extents({{kMin, kMin, kMin}, {kMax, kMax, kMax}}), (TerrainCell{kU64Max, kU64Max, kU64Max}));
    // One empty axis (y here) is enough to refuse the world, as is one reversed axis (z from 5 to
    // 4) below.
    EXPECT_FALSE(world_extents({{0, 0, 0}, {16, 0, 16}}).has_value());
    EXPECT_FALSE(world_extents({{0, 0, 5}, {16, 32, 4}}).has_value());
}

// A box passes when it is not empty, its min lies on the page grid and each max lies on the grid
// or equals the extent, so a cut-off last page is accepted. With extent 40 a max of 40 passes
// though it is no multiple of 16, while 38 fails. In the largest case kU64Max - 15 is 2^64 - 16, a
// multiple of 16.
TEST(PageGrid, TerrainBoxAligned) {
    struct Case {
        const char* name;
        TerrainBox box;
        TerrainCell extents;
        bool aligned;
    };
    const Case cases[] = {
        {"max equals the extent", {{16, 0, 0}, {40, 32, 16}}, {40, 64, 32}, true},
        {"max short of the extent and off the grid", {{16, 0, 0}, {38, 32, 16}}, {40, 64, 32}, false},
        {"max on the grid", {{16, 32, 16}, {32, 64, 32}}, {40, 64, 32}, true},
        {"min off the grid", {{8, 0, 0}, {32, 32, 16}}, {40, 64, 32}, false},
        {"y min off its 32-cell grid", {{0, 16, 0}, {16, 64, 16}}, {40, 64, 32}, false},
        {"y max off its grid", {{0, 0, 0}, {16, 48, 16}}, {40, 64, 32}, false},
        {"z max off its grid", {{0, 0, 0}, {16, 32, 24}}, {40, 64, 32}, false},
        {"empty on an axis", {{16, 0, 0}, {16, 32, 16}}, {40, 64, 32}, false},
        {"reversed", {{32, 0, 0}, {16, 32, 16}}, {40, 64, 32}, false},
        {"beyond the extent", {{16, 0, 0}, {48, 32, 16}}, {40, 64, 32}, false},
        {"zero extent", {{0, 0, 0}, {16, 32, 16}}, {40, 0, 32}, false},
        {"whole odd-sized world", {{0, 0, 0}, {17, 33, 15}}, {17, 33, 15}, true},
        {"last partial page", {{16, 32, 0}, {17, 33, 15}}, {17, 33, 15}, true},
        {"largest extents", {{kU64Max - 15, 0, 0}, {kU64Max, 32, 16}}, {kU64Max, 64, 32}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(terrain_box_aligned(c.box, c.extents), c.aligned) << c.name;
}

// Each axis is divided by the page size and rounded up, then the three are multiplied: 32 x 65 x
// 49 cells give 2 * 3 * 4 = 24. The widest axis gives 2^60 pages, and adding 15 to it before
// dividing would wrap. A depth of 240 makes 15 * 2^60, which fits; 256 makes 2^64, which does not.
TEST(PageGrid, PageCount) {
    struct Case {
        const char* name;
        TerrainBox box;
        // An empty box holds 0 pages; std::nullopt is for reversed boxes and for counts beyond 64
        // bits.
        std::optional<std::uint64_t> pages;
    };
    const Case cases[] = {
        {"one page", {{0, 0, 0}, {16, 32, 16}}, 1},
        {"one cell", {{5, 6, 7}, {6, 7, 8}}, 1},
        {"17 x 32 x 16", {{0, 0, 0}, {17, 32, 16}}, 2},
        {"off the grid, counted by size", {{5, 7, 9}, {21, 39, 25}}, 1},
        {"2 x 3 x 4", {{0, 0, 0}, {32, 65, 49}}, 24},
        {"empty on x", {{16, 0, 0}, {16, 32, 16}}, 0},
        {"empty on z", {{0, 0, 3}, {16, 32, 3}}, 0},
        {"reversed on y", {{0, 33, 0}, {16, 32, 16}}, std::nullopt},
        {"widest axis", {{0, 0, 0}, {kU64Max, 32, 16}}, std::uint64_t{1} << 60},
        {"largest that fits", {{0, 0, 0}, {kU64Max, 32, 240}}, std::uint64_t{15} << 60},
        {"overflow", {{0, 0, 0}, {kU64Max, 32, 256}}, std::nullopt},
        {"overflow over three axes", {{0, 0, 0}, {kU64Max, kU64Max, kU64Max}}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(page_count(c.box), c.pages) << c.name;
}

TEST(PageGrid, PageBoxAround) {
    // 64 x 64 x 48 cells, not at the origin.
    const WorldBounds world{{-100, 0, 50}, {-36, 64, 98}};
    struct Case {
        const char* name;
        Position position;
        float radius;
        std::optional<TerrainBox> box;
    };
    // Counted from the world's minimum this is cell (20, 5, 40). A radius of 20 spans x from 0.5
    // to 40.5, which touches pages 0 to 2 and gives 0 to 48; on z the far end is clipped to the
    // extent, 48.
    const Position in_page{{-80, 5, 90}, {0.5f, 0.5f, 0.5f}};  // page (1, 0, 2)
    // Outside the world the radius starts at the nearest edge. Below it, 0 + 15.995 stays short of
    // 16 and gives one page; above it, 64 - 16.5 = 47.5 lies in page 2, so the box starts at 32.
    // In the first cell the offset counts: 0.9 + 15.5 = 16.4 reaches page 1.
    const Case cases[] = {
        {"radius 0 inside page (1, 0, 2)", in_page, 0.0f, TerrainBox{{16, 0, 32}, {32, 32, 48}}},
        {"radius -0 as 0", in_page, -0.0f, TerrainBox{{16, 0, 32}, {32, 32, 48}}},
        {"negative radius", in_page, -1.0f, std::nullopt},
        {"NaN radius", in_page, std::nanf(""), std::nullopt},
        {"infinite radius", in_page, kInff, std::nullopt},
        {"radius reaching neighbouring pages", in_page, 20.0f, TerrainBox{{0, 0, 16}, {48, 32, 48}}},
        {"the whole world", in_page, 1e30f, TerrainBox{{0, 0, 0}, {64, 64, 48}}},
        {"below the world on x", {{-1000, 5, 90}, {0.5f, 0.5f, 0.5f}}, 0.0f, TerrainBox{{0, 0, 32}, {16, 32, 48}}},
        {"above the world on x", {{1000000000, 5, 90}, {0.5f, 0.5f, 0.5f}}, 0.0f,
         TerrainBox{{48, 0, 32}, {64, 32, 48}}},
        {"just above the world on y", {{-80, 64, 90}, {0.5f, 0.0f, 0.5f}}, 0.0f, TerrainBox{{16, 32, 32}, {32, 64, 48}}},
        // On a page boundary any positive radius reaches the page below.
        {"on a boundary", {{-84, 32, 82}, {0.0f, 0.0f, 0.0f}}, 0.0f, TerrainBox{{16, 32, 32}, {32, 64, 48}}},
        {"on a boundary, tiny radius", {{-84, 32, 82}, {0.0f, 0.0f, 0.0f}}, 1e-7f, TerrainBox{{0, 0, 16}, {32, 64, 48}}},
        // The first cell keeps its offset; outside, the nearest edge of the world counts.
        {"first cell with its offset", {{-100, 5, 90}, {0.9f, 0.5f, 0.5f}}, 15.5f, TerrainBox{{0, 0, 16}, {32, 32, 48}}},
        {"below the world, just short of a page", {{-1000, 5, 90}, {0.5f, 0.5f, 0.5f}}, 15.995f,
         TerrainBox{{0, 0, 16}, {16, 32, 48}}},
        {"above the world, a page and a half", {{1000000000, 5, 90}, {0.5f, 0.5f, 0.5f}}, 16.5f,
         TerrainBox{{32, 0, 16}, {64, 32, 48}}},
    };
    for (const Case& c : cases) EXPECT_EQ(page_box_around(world, c.position, c.radius), c.box) << c.name;
}

TEST(PageGrid, PageBoxAroundAtTheEdgesOfTheCellRange) {
    const WorldBounds widest{{kMin, kMin, kMin}, {kMax, kMax, kMax}};
    const TerrainCell last{kU64Max - 1, kU64Max - 1, kU64Max - 1};
    const Position top{{kMax, kMax, kMax}, {0.5f, 0.5f, 0.5f}};
    // The last cell, 2^64 - 2, is 14 past a multiple of 16 and 30 past a multiple of 32, hence the
    // min. The page's full end would be 2^64, so the max is clipped to the extent.
    EXPECT_EQ(page_box_around(widest, top, 0.0f),
              (TerrainBox{{last[0] - 14, last[1] - 30, last[2] - 14}, {kU64Max, kU64Max, kU64Max}}));
    const Position bottom{{kMin, kMin, kMin}, {0.0f, 0.0f, 0.0f}};
    EXPECT_EQ(page_box_around(widest, bottom, 3e38f), (TerrainBox{{0, 0, 0}, {kU64Max, kU64Max, kU64Max}}));
    EXPECT_EQ(page_box_around(widest, bottom, 0.0f), (TerrainBox{{0, 0, 0}, {16, 32, 16}}));
}

// Cells below `lower` or from `upper` on, on any axis, form the missing slabs; the result is the
// distance to the nearest one, or infinity when there is none. For p, x gives 10.5 - 8 = 2.5 and z
// gives 40 - 30 = 10.
TEST(PageGrid, DistanceToSlabs) {
    const WorldBounds world{{0, 0, 0}, {64, 64, 64}};
    const TerrainCell none{0, 0, 0};
    const TerrainCell all{64, 64, 64};
    const Position p{{10, 20, 30}, {0.5f, 0.25f, 0.0f}};
    // sqrt(5) rounds up to a float; the result is the float below it.
    const float below_sqrt5 = std::nextafter(static_cast<float>(std::sqrt(5.0)), 0.0f);
    struct Case {
        const char* name;
        TerrainCell lower;
        TerrainCell upper;
        Position position;
        float distance;
    };
    const Case cases[] = {
        {"whole world present", none, all, p, kInff},
        {"upper cuts beyond the extents", none, {100, 100, 100}, p, kInff},
        {"slab below on x", {8, 0, 0}, all, p, 2.5f},
        {"slab above on z", none, {64, 64, 40}, p, 10.0f},
        {"nearest of two", {8, 0, 0}, {64, 64, 40}, p, 2.5f},
        {"slab above on y", none, {64, 21, 64}, p, 0.75f},
        {"inside a missing slab", {11, 0, 0}, all, p, 0.0f},
        {"a lower cut beyond the extent", {100, 0, 0}, all, p, 0.0f},
        {"outside the world on y", {8, 0, 0}, all, Position{{10, 70, 30}, {0.5f, 0.0f, 0.0f}}, 6.5f},
        {"rounded down to a float", {8, 0, 0}, all, Position{{9, -2, 30}, {0.0f, 0.0f, 0.0f}}, below_sqrt5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(distance_to_slabs(c.lower, c.upper, world, c.position), c.distance) << c.name;
    // The rounding case rests on these two facts: the nearest float is above sqrt(5), so returning
    // it would overstate the distance.
    EXPECT_GT(static_cast<float>(std::sqrt(5.0)), std::sqrt(5.0));
    EXPECT_LT(below_sqrt5, std::sqrt(5.0));
}

TEST(PageGrid, DistanceToSlabsMeasuresFromTheWorldMinimum) {
    // Doubles near 2^62 are 1024 apart, so the world's minimum has to be subtracted in integers
    // before the offset is added.
    const std::int64_t far = std::int64_t{1} << 62;
    const WorldBounds world{{far, kMin, -5}, {far + 64, kMin + 64, 59}};
    const Position p{{far + 10, kMin + 20, 25}, {0.5f, 0.25f, 0.0f}};
    EXPECT_EQ(distance_to_slabs({8, 0, 0}, {64, 64, 64}, world, p), 2.5f);
    EXPECT_EQ(distance_to_slabs({0, 0, 0}, {64, 64, 40}, world, p), 10.0f);
    // A position far outside: exact cell differences, then the float below.
    const Position outside{{kMax, kMin + 20, 25}, {0.0f, 0.25f, 0.0f}};
    const double exact = static_cast<double>(kMax - far - 8);
    const float d = distance_to_slabs({8, 0, 0}, {64, 64, 64}, world, outside);
    // Together the two checks pin d to the largest float not above `exact`.
    EXPECT_LE(static_cast<double>(d), exact);
    EXPECT_GT(static_cast<double>(std::nextafter(d, kInff)), exact);
}

}  // namespace
}  // namespace tovek::world::page_grid_test
