/*
 * Checks the questions a World answers about its water: volume and flow in a box, blocked cells,
 * submersion and depth, the surface a falling segment meets, and the wet stretches along a
 * segment. Tests store water in relative columns and heights, then ask with absolute positions, so
 * a mistake in the offset between the two shows up as a wrong answer. Solid or unknown terrain
 * takes the place of water, and unknown water is kept apart from dry columns. Hand-worked cases
 * fix the exact boundaries; seeded random tests compare box sums with brute force and check
 * surface hits against the stored regions.
 */
#include "world/world_water_query.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <variant>

#include "world/world_water_walk.hpp"
#include "world_test_support.hpp"

namespace tovek::world::world_water_query_test {
namespace {

using namespace world_test;
using water_test::region;

// Dereferences the result unchecked, so the offset must be one that Position::create accepts. The
// tests use offsets from 0 up to, but not including, 1.
Position at(const Cell3& cell, const Offset3& offset = {0.0f, 0.0f, 0.0f}) { return *Position::create(cell, offset); }

// Replaces the whole column, so a second call for the same column discards the first region. A
// failed ASSERT returns only from this helper, and the calling test goes on.
void put(World& w, const WaterRegion& r) {
    ASSERT_TRUE(w.replace_water_column(r.x0, r.z0, std::span(&r, 1)));
}

// A world with its minimum corner away from the origin, so that every
// conversion between store units and world cells is exercised.
World lake_world() { return make({-20, -50, 7}, {44, 14, 71}); }

TEST(WorldWater, OneFullCellOfFlowingWater) {
    World w = lake_world();
    // A flow of 256 is one unit of speed, so the sample below reports 1 along x and a squared
    // speed of 1.
    put(w, region(5, 6, 10, 20 * 256, 255, 256, 0));
    // Relative column (5, 6), relative cells 10 to 19: absolute x -15, z 13, y -40 to -31.
    const WaterSample s = w.water_in_box(at({-15, -38, 13}), at({-14, -37, 14}));
    EXPECT_EQ(s.volume, 1.0f);
    EXPECT_EQ(s.flow, (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(s.max_speed_squared, 1.0f);
}

TEST(WorldWater, VolumesOfPartialBoxes) {
    World w = lake_world();
    // Surface at 10 + 128/256 relative, bottom at 4.
    put(w, region(5, 6, 4, 10 * 256 + 128, 255, 0, -512));
    // Differs from its neighbour in opacity and flow direction, so that a box over both columns
    // shows that opacity does not scale volume and that flows are averaged.
    put(w, region(6, 6, 4, 10 * 256 + 128, 200, 256, 0));
    put(w, region(8, 6, 4, 10 * 256 + 1, 255));  // still water, its top 1/256 into cell 10
    struct Case {
        const char* name;
        Position a, b;
        float volume;
    };
    // The surface lies at -50 + 10.5 = -39.5. The straddling box runs from -40.75 to -39.25 and so
    // holds -39.5 - -40.75 = 1.25 cells of water. The whole-column box also reaches below the
    // world, to -60, and over two dry columns, which add nothing: 2 * (10.5 - 4) = 13.
    const Case cases[] = {
        {"above the surface", at({-15, -39, 13}), at({-13, -38, 14}), 0.0f},
        {"straddles the surface", at({-15, -41, 13}, {0, 0.25f, 0}), at({-14, -40, 14}, {0, 0.75f, 0}), 1.25f},
        {"half a cell in x", at({-15, -45, 13}, {0.5f, 0, 0}), at({-14, -44, 14}), 0.5f},
        {"two columns", at({-15, -45, 13}), at({-13, -44, 14}), 2.0f},
        {"whole columns", at({-16, -60, 12}), at({-12, -30, 15}), 2 * 6.5f},
        {"below the bottom", at({-15, -50, 13}), at({-14, -46, 14}), 0.0f},
        {"empty box", at({-15, -45, 13}), at({-15, -44, 14}), 0.0f},
        // A maximum a hair into the next column still reaches into it.
        {"max offset just past a column", at({-15, -45, 13}), at({-14, -44, 14}, {0.005f, 0, 0}), 1.005f},
        {"a top 1/256 into its cell", at({-12, -60, 13}), at({-11, -30, 14}), 6.0f + 1.0f / 256.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(w.water_in_box(c.a, c.b).volume, c.volume) << c.name;
    const WaterSample two = w.water_in_box(at({-15, -45, 13}), at({-13, -44, 14}));
    // Equal volumes with flows (1, 0) and (0, -2) average to 0.5 and -1. The top speed is not
    // averaged: the faster column gives 2 * 2 = 4.
    EXPECT_FLOAT_EQ(two.flow[0], 0.5f);
    EXPECT_FLOAT_EQ(two.flow[2], -1.0f);
    EXPECT_FLOAT_EQ(two.max_speed_squared, 4.0f);
    // Still water moves nothing; a tiny box still measures its water's flow.
    const WaterSample still = w.water_in_box(at({-12, -60, 13}), at({-11, -30, 14}));
    EXPECT_EQ(still.flow, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(still.max_speed_squared, 0.0f);
    // The box holds only 0.05 cubed = 0.000125 of a cell, so the flow must be divided by that
    // small volume and not dropped as zero.
    const WaterSample tiny = w.water_in_box(at({-14, -45, 13}), at({-14, -45, 13}, {0.05f, 0.05f, 0.05f}));
    ASSERT_GT(tiny.volume, 0.0f);
    EXPECT_FLOAT_EQ(tiny.flow[0], 1.0f);
}

TEST(WorldWater, VoxelsDisplaceWater) {
    World w = lake_world();
    Material m;
    m.id = "m";
    ASSERT_TRUE(w.set_materials({m}));
    put(w, region(5, 6, 10, 20 * 256, 255, 256, 0));
    ASSERT_TRUE(w.set_voxel({-15, -37, 13}, packed(kSolid)));
    ASSERT_TRUE(w.set_voxel({-15, -38, 13}, packed(0, 1)));  // no value, but a material
    ASSERT_EQ(w.voxel_at({-15, -38, 13}), (Voxel{0, 1}));
    // Both cells of the box, -38 and -37, hold a voxel that is not empty. The next box adds the
    // open cell -39 and gains exactly its volume.
    EXPECT_EQ(w.water_in_box(at({-15, -38, 13}), at({-14, -36, 14})).volume, 0.0f);
    EXPECT_EQ(w.water_in_box(at({-15, -39, 13}), at({-14, -36, 14})).volume, 1.0f);
    // Unknown terrain holds no water either.
    World u = lake_world();
    put(u, region(5, 6, 10, 20 * 256, 255, 256, 0));
    EXPECT_EQ(u.water_in_box(at({-15, -40, 13}), at({-14, -30, 14})).volume, 10.0f);
    // make_unknown needs the child to be empty, which is why a fresh world without voxels is used
    // here. The cell named only selects the child; the one holding relative cell (0, 0, 0) also
    // holds the whole water column.
    make_unknown(u, {0, 0, 0});
    EXPECT_EQ(u.water_in_box(at({-15, -40, 13}), at({-14, -30, 14})).volume, 0.0f);
}

TEST(WorldWater, BlocksCellsUnlessBuildingIsAllowed) {
    World w = lake_world();
    // The surface is 1/256 above the floor of relative cell 12, absolute -38, which is enough to
    // block that cell. Cell 13 has its floor at 3328, above the surface at 3073, and stays free.
    put(w, region(5, 6, 10, 12 * 256 + 1, 255));
    WaterRegion open = region(7, 6, 10, 12 * 256, 255);
    open.style.allow_building = true;
    put(w, open);
    EXPECT_TRUE(w.water_blocks_cell({-15, -40, 13}));
    EXPECT_TRUE(w.water_blocks_cell({-15, -38, 13}));   // floor below the surface
    EXPECT_FALSE(w.water_blocks_cell({-15, -37, 13}));
    EXPECT_FALSE(w.water_blocks_cell({-15, -41, 13}));
    EXPECT_FALSE(w.water_blocks_cell({-13, -40, 13}));  // building allowed
    EXPECT_FALSE(w.water_blocks_cell({-21, -40, 13}));  // outside
    World unknown = lake_world();
    make_water_unknown(unknown);
    EXPECT_TRUE(unknown.water_blocks_cell({-15, -40, 13}));
    // z 6 lies outside the world, which starts at 7. Unknown water blocks cells only inside the
    // bounds.
    EXPECT_FALSE(unknown.water_blocks_cell({-15, -40, 6}));
}

TEST(WorldWater, SubmersionAndDepth) {
    World w = lake_world();
    put(w, region(5, 6, 10, 12 * 256 + 64, 255));  // surface 0.25 into relative cell 12 (absolute -38)
    // Feet exactly at the surface are dry: submersion needs a position strictly below it.
    const auto at_surface = at({-15, -38, 13}, {0.5f, 0.25f, 0.5f});
    EXPECT_FALSE(w.submerging_region(at_surface).has_value());
    EXPECT_EQ(w.water_depth_below(at_surface), 0.0f);
    const auto below = at({-15, -38, 13}, {0.5f, 0.125f, 0.5f});
    ASSERT_TRUE(w.submerging_region(below).has_value());
    EXPECT_EQ(w.submerging_region(below)->top, 12u * 256 + 64);
    EXPECT_FLOAT_EQ(w.water_depth_below(below), 0.125f);
    EXPECT_TRUE(w.submerging_region(at({-15, -38, 13}, {0.5f, 0.245f, 0.5f})).has_value());  // a hair below
    const auto deep = at({-15, -40, 13}, {0.5f, 0.5f, 0.5f});
    // The surface is at -37.75 and the position at -39.5, so the depth is 1.75. It is measured up
    // to the surface, not just to the top of the position's cell.
    EXPECT_FLOAT_EQ(w.water_depth_below(deep), 1.75f);
    // Within 0.001 of the surface counts as dry.
    EXPECT_EQ(w.water_depth_below(at({-15, -38, 13}, {0.5f, 0.2495f, 0.5f})), 0.0f);
    EXPECT_EQ(w.water_depth_below(at({-15, -30, 13})), 0.0f);
    // Water in a solid cell does not submerge.
    ASSERT_TRUE(w.set_voxel({-15, -40, 13}, packed(kSolid)));
    // Only the cell that holds the position matters: the region still covers it, but the voxel has
    // displaced the water there.
    EXPECT_FALSE(w.submerging_region(deep).has_value());
}

// The part of the feet's cell under water, in whole 1/256-cell steps: the
// surface lies at 12 + 64/256 cells above the world's bottom.
TEST(WorldWater, SubmergedFractionCountsWholeStepsOfTheFeetsCell) {
    World w = lake_world();
    put(w, region(5, 6, 10, 12 * 256 + 64, 255));
    struct Case {
        const char* name;
        Position feet;
        float fraction;
    };
    // The results match the depth counted in whole steps and capped at one cell. On the cell's
    // floor the depth is 0.25, or 64 steps; a cell below it is 1.25 - 0.25 = 1, already the cap.
    // Fractions of 256 are exact in a float, so the comparison can be exact.
    const Case cases[] = {
        {"on the surface", at({-15, -38, 13}, {0.5f, 0.25f, 0.5f}), 0.0f},
        {"an eighth below", at({-15, -38, 13}, {0.5f, 0.125f, 0.5f}), 32.0f / 256.0f},
        // 0.15 cells below: 38.4 steps, whole steps only.
        {"between steps", at({-15, -38, 13}, {0.5f, 0.1f, 0.5f}), 38.0f / 256.0f},
        {"on the cell's floor", at({-15, -38, 13}), 64.0f / 256.0f},
        {"a cell below", at({-15, -39, 13}, {0.5f, 0.25f, 0.5f}), 1.0f},
        {"deep", at({-15, -40, 13}, {0.5f, 0.5f, 0.5f}), 1.0f},
        {"above the water", at({-15, -37, 13}), 0.0f},
        {"dry column", at({-14, -38, 13}), 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(submerged_fraction(w, c.feet), c.fraction) << c.name;
}

TEST(WorldWater, RegionLookupAndColumnKnowledge) {
    World w = lake_world();
    put(w, region(5, 6, 10, 12 * 256, 255));
    EXPECT_TRUE(water_region_at(w, {-15, -40, 13}).has_value());   // bottom cell
    // The cell's floor is at 12 * 256 = 3072, equal to the surface, so the region ends just before
    // this cell.
    EXPECT_FALSE(water_region_at(w, {-15, -38, 13}).has_value());  // height * 256 = top
    EXPECT_EQ(water_column_regions(w, -15, 13).size(), 1u);
    EXPECT_TRUE(water_column_regions(w, -14, 13).empty());
    EXPECT_TRUE(water_column_regions(w, -21, 13).empty());
    EXPECT_TRUE(w.column_water_known(-15, 13));
    // Bounds are half-open: the maximum x, 44, is already outside, while the minimum corner's
    // column is inside.
    EXPECT_FALSE(w.column_water_known(44, 13));
    EXPECT_TRUE(w.column_water_known(-20, 7));  // the minimum corner's column
    EXPECT_FALSE(w.column_water_known(-21, 7));
    EXPECT_FALSE(w.column_water_known(-20, 6));
    // Columns of a world without height hold nothing and are not known.
    World flat = w;
    // A flat world keeps the stored water tree, so the answers below must come from the bounds and
    // not from the tree.
    flat.bounds.max[1] = flat.bounds.min[1];
    EXPECT_TRUE(water_column_regions(flat, -15, 13).empty());
    EXPECT_FALSE(flat.column_water_known(-15, 13));
    World u = lake_world();
    make_water_unknown(u);
    // Setting a column to no regions records it as known and dry. Its neighbour stays unknown, and
    // its cells count as closed.
    ASSERT_TRUE(u.replace_water_column(1, 1, {}));
    EXPECT_TRUE(u.column_water_known(-19, 8));
    EXPECT_FALSE(u.column_water_known(-18, 8));
    EXPECT_TRUE(u.closed_cell({-18, 0, 8}));
}

TEST(WorldWater, CanonicalSurfaceIsExact) {
    // The start is at -37 and the end at -40.5, with the surface at -39.5 between them: 2.5 of the
    // 3.5 cells fall before the hit, a fraction of about 0.714.
    World w = lake_world();
    put(w, region(5, 6, 2, 10 * 256 + 128, 255));  // surface at absolute y -40 + 0.5
    const Position start = at({-15, -37, 13}, {0.25f, 0.0f, 0.75f});  // 2.5 cells above
    const Position end = at({-15, -41, 13}, {0.25f, 0.5f, 0.75f});     // 1 cell below
    const auto hit = canonical_water_surface(w, start, end);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->position.cell, (Cell3{-15, -40, 13}));
    EXPECT_EQ(hit->position.offset[1], 0.5f);
    EXPECT_EQ(hit->position.offset[0], 0.25f);
    EXPECT_NEAR(hit->fraction, 2.5 / 3.5, 1e-9);
    // A slanted segment lands at the right x, still exactly on the surface.
    const auto slant = canonical_water_surface(w, start, at({-14, -41, 13}, {0.25f, 0.5f, 0.75f}));
    // x runs one cell, from -14.75 to -13.75, so the hit is at about -14.036. That is still column
    // -15, with an offset near 0.964, where the water is.
    ASSERT_TRUE(slant.has_value());
    EXPECT_EQ(slant->position.cell[1], -40);
    EXPECT_EQ(slant->position.offset[1], 0.5f);
    EXPECT_NEAR(slant->position.offset[0], 0.25f + 2.5f / 3.5f, 1e-5);
    // The same segment upwards crosses the same height and is refused, as is a level one: only
    // downward segments count.
    EXPECT_FALSE(canonical_water_surface(w, end, start).has_value());
    EXPECT_FALSE(canonical_water_surface(w, start, at({-10, -37, 13}, {0.25f, 0.0f, 0.75f})).has_value());
    // Stops above the surface.
    EXPECT_FALSE(canonical_water_surface(w, start, at({-15, -39, 13})).has_value());
    // Starting exactly on the surface meets it at once.
    const Position on = at({-15, -40, 13}, {0.25f, 0.5f, 0.75f});
    const auto at_start = canonical_water_surface(w, on, at({-15, -41, 13}, {0.25f, 0.5f, 0.75f}));
    ASSERT_TRUE(at_start.has_value());
    EXPECT_EQ(at_start->fraction, 0.0);
    EXPECT_EQ(at_start->position, on);
}

TEST(WorldWater, RegionsAlongASegment) {
    World w = lake_world();
    // Must run before any water is added: without water the call succeeds but yields no walk,
    // which differs from a walk that finds nothing.
    EXPECT_FALSE(w.water_regions_along(at({0, 0, 20}), at({5, 0, 20}))->has_value());
    for (std::uint64_t x = 0; x < 10; ++x) put(w, region(x, 6, 10, 12 * 256, 255));
    // Horizontal at exactly the surface height: not in the water.
    auto dry = w.water_regions_along(at({-20, -38, 13}), at({-5, -38, 13}));
    ASSERT_TRUE(dry.ok() && dry->has_value());
    EXPECT_FALSE((*dry)->next().has_value());
    // Horizontal inside the water: one segment per cell.
    auto wet = w.water_regions_along(at({-20, -39, 13}, {0.5f, 0.5f, 0.5f}), at({-5, -39, 13}, {0.5f, 0.5f, 0.5f}));
    ASSERT_TRUE(wet.ok() && wet->has_value());
    int segments = 0;
    float last = 0.0f;
    while (const auto s = (*wet)->next()) {
        // Segments come in order and do not overlap, though one may begin exactly where the last
        // one ended.
        EXPECT_GE(s->enter, last);
        EXPECT_GT(s->leave, s->enter);
        last = s->leave;
        ++segments;
    }
    EXPECT_EQ(segments, 10);
    EXPECT_FLOAT_EQ(last, 9.5f);
    // A segment that misses the world walks nothing; a huge one fails.
    auto miss = w.water_regions_along(at({-100, 0, 0}), at({-90, 0, 0}));
    ASSERT_TRUE(miss.ok() && miss->has_value());
    EXPECT_FALSE((*miss)->next().has_value());
    const auto far = at({std::numeric_limits<std::int64_t>::max(), 0, 0});
    // The difference of these two x values does not fit in a signed 64-bit integer. The result is
    // an error, unlike the segment above that merely misses the world.
    EXPECT_FALSE(w.water_regions_along(at({std::numeric_limits<std::int64_t>::min(), 0, 0}), far).ok());
}

// A budget counts the cells the walk examines, dry ones included; with the
// largest budget the walk gives exactly the segments of the plain walk.
TEST(WorldWater, BudgetedWalkExaminesOneCellPerUnit) {
    World w = lake_world();
    for (std::uint64_t x = 0; x < 10; ++x) put(w, region(x, 6, 10, 12 * 256, 255));
    const Offset3 mid{0.5f, 0.5f, 0.5f};
    // From column 14 towards column 0: columns 14 to 10 are dry, 9 is wet.
    const auto walk_in = [&] {
        auto made = w.water_regions_along(at({-6, -39, 13}, mid), at({-20, -39, 13}, mid));
        EXPECT_TRUE(made.ok() && made->has_value());
        return std::move(**made);
    };
    const auto exhausted = [](const std::variant<WaterSegment, WaterWalkEnd>& step) {
        return std::holds_alternative<WaterWalkEnd>(step) && std::get<WaterWalkEnd>(step) == WaterWalkEnd::BudgetExhausted;
    };

    WaterRegionWalk short_walk = walk_in();
    std::uint64_t budget = 5;
    // The five units are spent on the dry columns 14 to 10, so the walk stops just before the
    // first wet one.
    EXPECT_TRUE(exhausted(short_walk.next_within(budget)));
    EXPECT_EQ(budget, 0u);

    WaterRegionWalk walk = walk_in();
    budget = 6;
    const auto first = walk.next_within(budget);
    ASSERT_TRUE(std::holds_alternative<WaterSegment>(first));
    // The walk starts at column position 14.5 and enters column 9 at its far edge, 10, after 4.5
    // cells; it leaves at 9, after 5.5.
    EXPECT_FLOAT_EQ(std::get<WaterSegment>(first).enter, 4.5f);
    EXPECT_FLOAT_EQ(std::get<WaterSegment>(first).leave, 5.5f);
    EXPECT_EQ(budget, 0u);
    // With nothing left, the walk reports an exhausted budget and not its end, so a caller can
    // tell a cut-off walk from a completed one.
    EXPECT_TRUE(exhausted(walk.next_within(budget)));

    WaterRegionWalk plain = walk_in(), budgeted = walk_in();
    budget = std::numeric_limits<std::uint64_t>::max();
    int segments = 0;
    // Both walks advance in step. The plain one decides when to stop, and the budgeted one must
    // then report Finished and not an exhausted budget.
    for (;;) {
        const auto expected = plain.next();
        const auto step = budgeted.next_within(budget);
        if (!expected) {
            ASSERT_TRUE(std::holds_alternative<WaterWalkEnd>(step));
            EXPECT_EQ(std::get<WaterWalkEnd>(step), WaterWalkEnd::Finished);
            break;
        }
        ASSERT_TRUE(std::holds_alternative<WaterSegment>(step));
        EXPECT_EQ(std::get<WaterSegment>(step).enter, expected->enter);
        EXPECT_EQ(std::get<WaterSegment>(step).leave, expected->leave);
        ++segments;
    }
    EXPECT_EQ(segments, 10);
}

// Random boxes over random water and voxels, against a brute-force sum over
// every cell of a wide range in double precision.
TEST(WorldWater, BoxVolumesAgreeWithBruteForce) {
    World w = lake_world();  // x -20..44, y -50..14, z 7..71
    std::mt19937_64 rng(5);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    for (std::uint64_t x = 0; x < 12; ++x)
        for (std::uint64_t z = 0; z < 12; ++z) {
            std::vector<WaterRegion> regions;
            std::uint64_t floor = rng() % 4;
            while (floor < 60 && rng() % 3 != 0) {
                // The surface is 1/256 to 4 cells above the floor. The highest floor is 59, so it
                // reaches at most cell 63 of the world's 64 and every column is valid.
                const core::u128 top = floor * 256 + 1 + rng() % (4 * 256);
                regions.push_back(region(x, z, floor, top, 255, static_cast<std::int16_t>(rng() % 700) - 350,
                                         static_cast<std::int16_t>(rng() % 700) - 350));
                floor = static_cast<std::uint64_t>((top + 255) / 256) + rng() % 3;
            }
            ASSERT_TRUE(w.replace_water_column(x, z, regions));
        }
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(w.set_voxel({-20 + static_cast<std::int64_t>(rng() % 12), -50 + static_cast<std::int64_t>(rng() % 64),
                                 7 + static_cast<std::int64_t>(rng() % 12)},
                                packed(kSolid)));
    // Uses floor and not a plain cast, which would round negative values towards zero: -15.25 must
    // become cell -16 with offset 0.75.
    auto position = [&](double x, double y, double z) {
        Cell3 c{static_cast<std::int64_t>(std::floor(x)), static_cast<std::int64_t>(std::floor(y)),
                static_cast<std::int64_t>(std::floor(z))};
        return at(c, {static_cast<float>(x - std::floor(x)), static_cast<float>(y - std::floor(y)),
                      static_cast<float>(z - std::floor(z))});
    };
    for (int i = 0; i < 200; ++i) {
        double lo[3], hi[3];
        const double from[3] = {-24, -54, 3}, to[3] = {-4, 20, 23};
        for (int a = 0; a < 3; ++a) {
            // Steps of an eighth are exact in a float offset, so both sums see the same box. Boxes
            // may stick out of the world or have no extent on an axis.
            lo[a] = std::floor(uniform(from[a], to[a]) * 8) / 8;
            hi[a] = lo[a] + std::floor(uniform(0, 6) * 8) / 8;
        }
        const Position pa = position(lo[0], lo[1], lo[2]);
        const Position pb = position(hi[0], hi[1], hi[2]);
        double volume = 0, sum_x = 0, sum_z = 0, speed = 0;
        // The ranges reach past the world on both sides; columns outside it return no regions and
        // add nothing.
        for (std::int64_t z = -20; z < 80; ++z)
            for (std::int64_t x = -30; x < 50; ++x)
                for (const WaterRegion& r : water_column_regions(w, x, z)) {
                    const double bottom = -50.0 + static_cast<double>(r.bottom);
                    const double top = -50.0 + static_cast<double>(r.top) / 256.0;
                    for (std::int64_t y = -50; y < 14; ++y) {
                        // Any voxel that is not empty removes the whole cell, whatever part of it
                        // the box covers.
                        if (w.voxel_at({x, y, z}) != Voxel{}) continue;
                        // The overlap of the box with this cell along one axis. For cell -15 and a
                        // box from -14.75 to -12 it is -14 - -14.75 = 0.75; a negative result
                        // means they do not meet.
                        const double ox = std::min(hi[0], x + 1.0) - std::max(lo[0], double(x));
                        const double oz = std::min(hi[2], z + 1.0) - std::max(lo[2], double(z));
                        // Height is cut by the region as well as by the box and the cell, so a
                        // surface inside a cell leaves only part of it wet.
                        const double oy = std::min({hi[1], y + 1.0, top}) - std::max({lo[1], double(y), bottom});
                        if (ox <= 0 || oy <= 0 || oz <= 0) continue;
                        const double v = ox * oy * oz;
                        volume += v;
                        sum_x += v * r.flow[0] / 256.0;
                        sum_z += v * r.flow[1] / 256.0;
                        // The fastest region counts in full, however little of it lies in the box.
                        speed = std::max(speed, std::pow(r.flow[0] / 256.0, 2) + std::pow(r.flow[1] / 256.0, 2));
                    }
                }
        const WaterSample s = w.water_in_box(pa, pb);
        ASSERT_NEAR(s.volume, volume, 1e-3) << i;
        // Flow is a sum divided by volume, so for almost no water a tiny rounding error in the
        // volume would swamp the comparison.
        if (volume > 1e-3) {
            EXPECT_NEAR(s.flow[0], sum_x / volume, 1e-3) << i;
            EXPECT_NEAR(s.flow[2], sum_z / volume, 1e-3) << i;
            EXPECT_NEAR(s.max_speed_squared, speed, 1e-4) << i;
        }
        EXPECT_EQ(s.flow[1], 0.0f);
    }
}

// Random downward segments over random surfaces: a hit lies exactly on the
// surface of a region it crosses, on the segment, and no hit means the
// segment crosses no surface in open, known water.
TEST(WorldWater, CanonicalSurfacesOfRandomSegments) {
    World w = lake_world();
    std::mt19937_64 rng(8);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    // Surfaces lie 20 to just under 30 cells up, absolute -30 to -20. Starts are between -25 and
    // -15, so some segments begin under water and others above it.
    for (std::uint64_t x = 0; x < 16; ++x)
        for (std::uint64_t z = 0; z < 16; ++z) put(w, region(x, z, 2, 20 * 256 + rng() % (10 * 256), 255));
    auto position = [&](double x, double y, double z) {
        Cell3 c{static_cast<std::int64_t>(std::floor(x)), static_cast<std::int64_t>(std::floor(y)),
                static_cast<std::int64_t>(std::floor(z))};
        return at(c, {static_cast<float>(x - std::floor(x)), static_cast<float>(y - std::floor(y)),
                      static_cast<float>(z - std::floor(z))});
    };
    int hits = 0;
    for (int i = 0; i < 500; ++i) {
        const double sx = uniform(-20, -4), sz = uniform(7, 23), sy = uniform(-25, -15);
        const double ex = sx + uniform(-3, 3), ez = sz + uniform(-3, 3), ey = sy - uniform(0.1, 15);
        const Position start = position(sx, sy, sz), end = position(ex, ey, ez);
        const auto hit = canonical_water_surface(w, start, end);
        if (!hit) continue;
        ++hits;
        const auto r = water_column_regions(w, hit->position.cell[0], hit->position.cell[2]);
        // Segments may leave the 16 by 16 wet columns by up to 3 cells, but a hit must be in one
        // of them, and each holds one region.
        ASSERT_EQ(r.size(), 1u);
        // Cell and offset are the two halves of the stored surface: a top of 5248 is 20 * 256 +
        // 128, giving cell -30 and offset 0.5. Dividing by 256 is exact, so equality is required
        // here.
        EXPECT_EQ(hit->position.cell[1], -50 + static_cast<std::int64_t>(r[0].top / 256));
        EXPECT_EQ(hit->position.offset[1], static_cast<float>(static_cast<double>(r[0].top % 256) / 256.0));
        EXPECT_GE(hit->fraction, 0.0);
        EXPECT_LE(hit->fraction, 1.0);
        const double hx = static_cast<double>(hit->position.cell[0]) + hit->position.offset[0];
        const double hy = static_cast<double>(hit->position.cell[1]) + hit->position.offset[1];
        // x and y are only close to the ideal line, because the start and end offsets were rounded
        // to float.
        EXPECT_NEAR(hx, sx + (ex - sx) * hit->fraction, 1e-4);
        EXPECT_NEAR(hy, sy + (ey - sy) * hit->fraction, 1e-4);
    }
    // Segments without a hit skip the checks above, so enough hits are required for the test to
    // mean something.
    EXPECT_GT(hits, 100);
}

}  // namespace
}  // namespace tovek::world::world_water_query_test
