/*
 * Checks the world's ray queries, first on small scenes with distances worked out by hand and then
 * against a slow reference. plain_cast visits each cell along the ray and stops at the first that
 * is solid or not fully known; check_skipping fires random rays and requires cast_ray_hit to give
 * the same state, cell and face. The last test uses plain_cast to confirm that a reach accepted by
 * open_known_box and reach_stays_inside meets nothing.
 */
#include "world/world_ray_query.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "world/voxel_ray.hpp"
#include "world_test_support.hpp"

namespace tovek::world::world_ray_query_test {
namespace {

using namespace world_test;

// The offset is the place within the cell and defaults to its centre, which is where the half
// cells in the expected distances come from. The result of create is dereferenced unchecked, so
// callers must pass a valid cell and offset.
Position at(const Cell3& cell, const Offset3& offset = {0.5f, 0.5f, 0.5f}) { return *Position::create(cell, offset); }

// A flat floor: every cell with y below the height is solid.
void floor_at(World& w, std::int64_t height) {
    // The height is exclusive: a height of 3 makes y = 2 the top solid layer, with its surface at
    // 3.
    for (std::int64_t z = w.bounds.min[2]; z < w.bounds.max[2]; ++z)
        for (std::int64_t y = w.bounds.min[1]; y < height; ++y)
            for (std::int64_t x = w.bounds.min[0]; x < w.bounds.max[0]; ++x) ASSERT_TRUE(w.set_voxel({x, y, z}, packed(kSolid)));
}

TEST(WorldRay, DownOntoFlatGround) {
    World w = make({-32, -32, -32}, {32, 32, 32});
    floor_at(w, 3);
    const RayCast r = w.cast_ray_hit(at({4, 10, -7}), {0.0f, -1.0f, 0.0f}, 100.0f);
    EXPECT_EQ(r.state, RayCast::kKnown);
    EXPECT_EQ(r.hit.cell, (Cell3{4, 2, -7}));
    EXPECT_EQ(r.hit.face, (std::array<std::int32_t, 3>{0, 1, 0}));
    // The start is at y 10.5 and the surface at 3, so the distance is 7.5; a limit of 7 falls just
    // short.
    EXPECT_FLOAT_EQ(r.hit.distance, 7.5f);
    // The maximum distance ends before the ground.
    EXPECT_EQ(w.cast_ray_hit(at({4, 10, -7}), {0.0f, -1.0f, 0.0f}, 7.0f).state, RayCast::kNoHit);
    // Upward: leaves the world without a hit.
    EXPECT_EQ(w.cast_ray_hit(at({4, 10, -7}), {0.0f, 1.0f, 0.0f}, 100.0f).state, RayCast::kNoHit);
}

// The reported face points back towards the ray's origin, so a ray going +x enters through the -x
// face.
TEST(WorldRay, HitsReportTheEnteringFace) {
    World w = make({0, 0, 0}, {64, 64, 64});
    ASSERT_TRUE(w.set_voxel({32, 32, 32}, packed(kSolid)));
    struct Case {
        std::array<float, 3> direction;
        std::array<std::int32_t, 3> face;
    };
    const Case cases[] = {
        {{1, 0, 0}, {-1, 0, 0}}, {{-1, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, -1, 0}},
        {{0, -1, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 0, -1}}, {{0, 0, -1}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        Cell3 start{32, 32, 32};
        // Steps 20 cells back against the direction. Going +x, the start is at 12.5 and the
        // block's near face at 32; going -x, they are 52.5 and 33. Both give 19.5.
        for (int a = 0; a < 3; ++a) start[a] -= static_cast<std::int64_t>(c.direction[a]) * 20;
        const RayCast r = w.cast_ray_hit(at(start), c.direction, 100.0f);
        EXPECT_EQ(r.state, RayCast::kKnown);
        EXPECT_EQ(r.hit.cell, (Cell3{32, 32, 32}));
        EXPECT_EQ(r.hit.face, c.face);
        EXPECT_FLOAT_EQ(r.hit.distance, 19.5f);
    }
    // Starting inside the solid cell: face zero, distance zero.
    const RayCast inside = w.cast_ray_hit(at({32, 32, 32}), {1, 0, 0}, 10.0f);
    EXPECT_EQ(inside.state, RayCast::kKnown);
    EXPECT_EQ(inside.hit.face, (std::array<std::int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(inside.hit.distance, 0.0f);
    // From outside the world: clipped, entering the bounds first.
    const RayCast outside = w.cast_ray_hit(at({-10, 32, 32}), {1, 0, 0}, 100.0f);
    EXPECT_EQ(outside.hit.cell, (Cell3{32, 32, 32}));
    // Distance runs from the start, not from where the ray enters the world: from -9.5 to 32 is
    // 41.5.
    EXPECT_FLOAT_EQ(outside.hit.distance, 41.5f);
}

TEST(WorldRay, StopsAtUnknownTerrainAndUnknownWater) {
    World w = make({0, 0, 0}, {128, 64, 64});
    make_unknown(w, {64, 0, 0});
    const RayCast r = w.cast_ray_hit(at({10, 5, 5}), {1, 0, 0}, 500.0f);
    // An unknown result still carries the cell and face where knowledge ended.
    EXPECT_EQ(r.state, RayCast::kUnknown);
    EXPECT_EQ(r.hit.cell, (Cell3{64, 5, 5}));
    EXPECT_EQ(r.hit.face, (std::array<std::int32_t, 3>{-1, 0, 0}));

    World v = make({0, 0, 0}, {128, 64, 64});
    make_water_unknown(v);
    // Replacing a column with an empty list makes it known and dry. Only x 0 to 39 in row z = 5
    // are done, so column 40 is the first unknown one on the rays along x.
    for (std::uint64_t x = 0; x < 40; ++x) ASSERT_TRUE(v.replace_water_column(x, 5, {}));
    ASSERT_TRUE(v.set_voxel({30, 5, 5}, packed(kSolid)));
    // Open terrain, but the water of column 40 is unknown.
    const RayCast water = v.cast_ray_hit(at({10, 5, 5}), {1, 0, 0}, 500.0f);
    EXPECT_EQ(water.state, RayCast::kKnown);  // the solid cell at 30 comes first
    EXPECT_EQ(water.hit.cell, (Cell3{30, 5, 5}));
    // Starts just past the solid cell at 30, so nothing stops the ray before column 40.
    const RayCast beyond = v.cast_ray_hit(at({31, 5, 5}), {1, 0, 0}, 500.0f);
    EXPECT_EQ(beyond.state, RayCast::kUnknown);
    EXPECT_EQ(beyond.hit.cell, (Cell3{40, 5, 5}));
    // A solid voxel in a column whose water is unknown is not a known hit.
    ASSERT_TRUE(v.set_voxel({50, 5, 5}, packed(kSolid)));
    const RayCast down = v.cast_ray_hit(at({50, 20, 5}), {0, -1, 0}, 500.0f);
    EXPECT_EQ(down.state, RayCast::kUnknown);
    // Water is known or unknown for a whole column, so the ray stops in its starting cell and
    // never gets down to the solid one.
    EXPECT_EQ(down.hit.cell, (Cell3{50, 20, 5}));
}

TEST(WorldRay, ClipBoxLimitsTheQuery) {
    World w = make({0, 0, 0}, {64, 64, 64});
    ASSERT_TRUE(w.set_voxel({40, 10, 10}, packed(kSolid)));
    RayQueryContext context(w);
    // The clip's upper bound is exclusive: 30 leaves out the block at 40, while 41 just takes it
    // in.
    const CellBox clip{{0, 0, 0}, {30, 64, 64}};
    EXPECT_FALSE(w.query_clipped_region(at({5, 10, 10}), {1, 0, 0}, 100.0f, clip, context).has_value());
    const CellBox wide{{0, 0, 0}, {41, 64, 64}};
    const auto hit = w.query_clipped_region(at({5, 10, 10}), {1, 0, 0}, 100.0f, wide, context);
    ASSERT_TRUE(hit.has_value());
    // The query returns the hit, and the context tells whether that hit is known.
    EXPECT_TRUE(context.known);
    EXPECT_EQ(hit->cell, (Cell3{40, 10, 10}));
    // Backwards out of the clip box's lower side.
    const CellBox high{{0, 0, 0}, {64, 64, 64}};
    EXPECT_FALSE(w.query_clipped_region(at({5, 10, 10}), {-1, 0, 0}, 100.0f, high, context).has_value());
}

TEST(WorldRay, ClippedRegion) {
    World w = make({-64, 0, 0}, {192, 64, 64});  // two levels
    ASSERT_TRUE(w.set_voxel({-60, 3, 3}, packed(kSolid)));
    // Right beside the solid cell the open region is the single cell itself.
    const auto unit = w.clipped_region({-59, 3, 3});
    ASSERT_TRUE(unit.has_value());
    EXPECT_EQ(*unit, (CellBox{{-59, 3, 3}, {-58, 4, 4}}));
    // A solid cell has no open region, and neither has x 192, the first cell beyond the world.
    EXPECT_FALSE(w.clipped_region({-60, 3, 3}).has_value());
    EXPECT_FALSE(w.clipped_region({192, 3, 3}).has_value());
    // An empty node gives its whole box, clipped to the world.
    const auto node = w.clipped_region({100, 3, 3});
    ASSERT_TRUE(node.has_value());
    // The exact size is left open; the box must contain the cell, stay within the world and be
    // wider than one cell.
    for (int a = 0; a < 3; ++a) {
        EXPECT_LE(node->min[a], (Cell3{100, 3, 3})[a]);
        EXPECT_GT(node->max[a], (Cell3{100, 3, 3})[a]);
        EXPECT_GE(node->min[a], w.bounds.min[a]);
        EXPECT_LE(node->max[a], w.bounds.max[a]);
    }
    EXPECT_GT(node->max[0] - node->min[0], 1);
}

// The same query by plain stepping through every cell: the reference for
// the skipping query.
RayCast plain_cast(const World& w, const Position& start, const std::array<float, 3>& dir, float max_distance) {
    auto ray = VoxelRay::create(start, dir, max_distance, w.bounds.min, w.bounds.max);
    // A ray that cannot be created, like one that runs out, yields a default RayCast, which the
    // tests read as kNoHit.
    if (!ray) return {};
    while (ray->walking()) {
        const auto state = w.voxel_state(ray->cell);
        // The ray is created with the world's bounds, so its cells lie inside and have relative
        // coordinates. Water columns are looked up by those, not by world position.
        const auto r = w.relative(ray->cell);
        const bool water_known = w.water.is_column_known((*r)[0], (*r)[2]);
        const bool terrain_known = state.kind == VoxelState::Kind::Known;
        // The walk stops at unknown terrain, a solid voxel or unknown water, whichever comes
        // first. The hit is known only if terrain and water both are, so a solid cell in an
        // unknown water column gives kUnknown.
        if (!terrain_known || state.voxel.solid() || !water_known)
            return RayCast{RayHit{ray->cell, ray->face, static_cast<float>(ray->distance())},
                           terrain_known && water_known ? RayCast::kKnown : RayCast::kUnknown};
        ray->step();
    }
    return {};
}

// Scattered solid blocks; rays aimed at them half of the time. The skipping
// query must meet exactly what plain stepping meets.
void check_skipping(World& w, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto random_cell = [&](double margin) {
        Cell3 c;
        // floor is needed because a plain cast rounds towards zero: -0.5 must give cell -1, not 0.
        // A positive margin lets cells fall outside the world.
        for (int a = 0; a < 3; ++a)
            c[a] = static_cast<std::int64_t>(std::floor(uniform(static_cast<double>(w.bounds.min[a]) - margin,
                                                                static_cast<double>(w.bounds.max[a]) + margin)));
        return c;
    };
    std::vector<Cell3> blocks;
    for (int i = 0; i < 60; ++i) {
        const Cell3 c = random_cell(0);
        blocks.push_back(c);
        for (std::int64_t dx = 0; dx < 5; ++dx)
            for (std::int64_t dy = 0; dy < 5; ++dy)
                for (std::int64_t dz = 0; dz < 5; ++dz) {
                    const Cell3 cell{c[0] + dx, c[1] + dy, c[2] + dz};
                    // A 5-cell block can run past the world's upper faces or into unknown terrain.
                    // As set_voxel is asserted, only cells that read as known are filled.
                    if (w.voxel_state(cell).kind == VoxelState::Kind::Known) {
                        ASSERT_TRUE(w.set_voxel(cell, packed(kSolid)));
                    }
                }
    }
    int hits = 0;
    for (int i = 0; i < 600; ++i) {
        const Position start = at(random_cell(20), {static_cast<float>(uniform(0, 1)), static_cast<float>(uniform(0, 1)),
                                                    static_cast<float>(uniform(0, 1))});
        std::array<float, 3> dir{static_cast<float>(uniform(-1, 1)), static_cast<float>(uniform(-1, 1)),
                                 static_cast<float>(uniform(-1, 1))};
        // Even rays aim at the middle of a block, 2.5 cells from its lowest corner; odd ones keep
        // a random direction. Neither is normalised, so both queries must cope with directions of
        // any length.
        if (i % 2 == 0) {
            const Cell3& target = blocks[static_cast<std::size_t>(rng() % blocks.size())];
            for (int a = 0; a < 3; ++a)
                dir[a] = static_cast<float>(static_cast<double>(target[a] - start.cell[a]) + 2.5 - start.offset[a]);
        }
        const float max_distance = static_cast<float>(uniform(0, 1500));
        const RayCast fast = w.cast_ray_hit(start, dir, max_distance);
        const RayCast slow = plain_cast(w, start, dir, max_distance);
        ASSERT_EQ(fast.state, slow.state) << i;
        // Without a hit there is no cell, face or distance worth comparing.
        if (slow.state == RayCast::kNoHit) continue;
        ++hits;
        EXPECT_EQ(fast.hit.cell, slow.hit.cell) << i;
        EXPECT_EQ(fast.hit.face, slow.hit.face) << i;
        EXPECT_NEAR(fast.hit.distance, slow.hit.distance, 1e-3) << i;
    }
    // Guards against an empty test: if nearly all rays missed, agreement would prove little.
    // Unknown stops count as hits here.
    EXPECT_GT(hits, 200);
}

TEST(WorldRay, SkippingMatchesPlainStepping) {
    // Bounds that start away from zero make a mix-up of world and relative coordinates show.
    World w = make({-300, -100, 1000}, {300, 200, 1600});
    make_unknown(w, {0, 0, 0});
    check_skipping(w, 11);
}

TEST(WorldRay, SkippingMatchesPlainSteppingWithPartlyUnknownWater) {
    World w = make({-100, 0, -100}, {100, 100, 100});
    make_water_unknown(w);
    // Everything known except one page of columns and a few single columns.
    for (std::uint64_t x = 0; x < 200; ++x)
        for (std::uint64_t z = 0; z < 200; ++z) {
            // x and z are relative columns here. The unknown page covers 80 to 95 by 112 to 127,
            // which is world x -20 to -5 and z 12 to 27; the second condition scatters single
            // unknown columns, starting with (0, 0).
            const bool hole = (x / 16 == 5 && z / 16 == 7) || (x * 7 + z * 13) % 997 == 0;
            if (!hole) {
                ASSERT_TRUE(w.replace_water_column(x, z, {}));
            }
        }
    check_skipping(w, 12);
}

// Over a floor, a reach the open box around its start holds meets nothing
// in any direction; reaches that would come within a cell of the floor or
// of the world's faces are left to the walk.
TEST(WorldRay, AReachTheOpenBoxAroundItsStartHoldsMeetsNothing) {
    World w = make({0, 0, 0}, {64, 64, 64});
    floor_at(w, 8);
    std::mt19937_64 rng(21);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const std::array<std::array<float, 3>, 7> directions{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1},
                                                          {0, 0, -1}, {0.3f, -0.9f, 0.3f}}};
    int inside = 0;
    int left = 0;
    for (int i = 0; i < 3000; ++i) {
        const Cell3 cell{static_cast<std::int64_t>(uniform(0, 64)), static_cast<std::int64_t>(uniform(8, 64)),
                         static_cast<std::int64_t>(uniform(0, 64))};
        // Every third start lies exactly on the lower face of its cell, the edge case for a reach
        // towards the floor.
        const Position start = at(cell, {static_cast<float>(uniform(0, 1)), i % 3 == 0 ? 0.0f : static_cast<float>(uniform(0, 1)),
                                         static_cast<float>(uniform(0, 1))});
        const float length = static_cast<float>(uniform(0, 12));
        const auto box = open_known_box(w, start.cell);
        // No box, or a reach too long for it, is no error: such a start is only counted as left to
        // the walk.
        if (!box || !reach_stays_inside(*box, start, length)) {
            ++left;
            continue;
        }
        ++inside;
        // The check takes no direction, so its promise must hold for all of these.
        for (const auto& d : directions) ASSERT_EQ(plain_cast(w, start, d, length).state, RayCast::kNoHit) << i;
        // A reach a cell longer downwards meets the floor.
        if (box->min[1] == 8) {
            const float to_floor = static_cast<float>(static_cast<double>(start.cell[1] - 8) + start.offset[1]);
            EXPECT_EQ(plain_cast(w, start, {0, -1, 0}, to_floor + 1.0f).state, RayCast::kKnown) << i;
        }
    }
    // Both outcomes must be common, or one side of the check would go almost untested.
    EXPECT_GT(inside, 100);
    EXPECT_GT(left, 100);
}

}  // namespace
}  // namespace tovek::world::world_ray_query_test
