/*
 * Exercises the placement check and the placement ray against small worlds built by hand. The
 * check takes a body, a target cell and a list of pending cells, and yields an aim or nothing; the
 * ray is cast directly with explicit bounds and yields a cell, face normal, distance and
 * usability. flat_world puts the floor's top at y 4, from which distances such as 2.5 follow.
 * Pending cells count as present in both, though the world holds no voxel there.
 */
#include "net/block_placement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tovek::net::block_placement_test {
namespace {

using world::Cell3;

constexpr std::uint32_t kSolid = 0x01336699u;

// A failed create is reported but does not end the test: ASSERT cannot be used in a function that
// returns a value, so a default position is returned.
world::Position at(const Cell3& cell, const world::Offset3& offset = {0.0f, 0.0f, 0.0f}) {
    auto p = world::Position::create(cell, offset);
    EXPECT_TRUE(p.has_value());
    return p.value_or(world::Position{});
}

void put_block(world::World& w, const Cell3& c) { ASSERT_TRUE(w.set_voxel(c, kSolid)); }

// Cells x, z in [-8, 8), y in [0, 32); a solid floor in y 0..3.
world::World flat_world() {
    auto w = world::World::create({{-8, 0, -8}, {8, 32, 8}});
    EXPECT_TRUE(w.has_value());
    for (std::int64_t y = 0; y < 4; ++y)
        for (std::int64_t z = -8; z < 8; ++z)
            for (std::int64_t x = -8; x < 8; ++x) put_block(*w, {x, y, z});
    return std::move(*w);
}

// grounded is set by hand, not worked out from the blocks: LowestLayerIsRefusedEvenWithASupport
// stands its body over the empty cell {0, 0, 0}.
sim::PlayerBody standing_at(const world::Position& p, bool crouched = false) {
    sim::PlayerBody b;
    b.position = p;
    b.grounded = true;
    b.crouched = crouched;
    return b;
}

// The aim the check derives for one sample point of the target cell.
PlacementAim aim_at(const sim::PlayerBody& body, const Cell3& target, const std::array<float, 3>& point) {
    // point is measured from the target cell's lower corner and may lie outside the cell: 0.5 -
    // 0.501 = -0.001 in y is just below its bottom face, inside the block that supports it.
    const world::Position eye = sim::player_eye(body);
    std::array<float, 3> d{};
    for (int a = 0; a < 3; ++a) {
        // Subtracting whole cells as integers first keeps precision far from the origin; the
        // offsets then join in double before the rounding to float.
        d[a] = static_cast<float>(static_cast<double>(target[a] - eye.cell[a]) + static_cast<double>(point[a]) -
                                  static_cast<double>(eye.offset[a]));
    }
    const float inv = 1.0f / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Yaw comes first, with 0 along +z and growing towards +x, then pitch, positive upwards. The
    // clamp keeps a value rounded slightly past 1 from making asin return NaN.
    return {std::atan2(d[0] * inv, d[2] * inv), std::asin(std::clamp(d[1] * inv, -1.0f, 1.0f))};
}

TEST(BlockPlacement, RefusalsAndSupports) {
    world::World w = flat_world();
    // A wall two cells ahead on the +z side hides the floor behind it.
    for (std::int64_t y = 4; y < 8; ++y)
        for (std::int64_t x = -2; x < 3; ++x) put_block(w, {x, y, -3});
    // This is the only solid neighbour of {0, 6, 0}, so the crouched row depends on it for
    // support.
    put_block(w, {0, 7, 0});  // a ceiling block above the player
    {
        world::WaterRegion r;
        // Columns are counted from the world's lower corner at -8, so world x 4, z 2 becomes 12,
        // 10.
        r.x0 = 4 + 8;
        r.z0 = 2 + 8;
        r.x1 = r.x0 + 1;
        r.z1 = r.z0 + 1;
        r.bottom = 4;
        r.top = 7 * 256;
        ASSERT_TRUE(w.replace_water_column(r.x0, r.z0, std::span(&r, 1)));
    }
    const sim::PlayerBody standing = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    const sim::PlayerBody crouched = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}), true);
    // The box's -x side 0.005 past the cell beside it; its +z side 0.15
    // into the cell ahead.
    const sim::PlayerBody clear_beside = standing_at(at({0, 4, 0}, {0.455f, 0.0f, 0.5f}));
    // Both offsets follow from a half-width of 0.45: 0.455 - 0.45 leaves 0.005, and 0.7 + 0.45 =
    // 1.15 reaches 0.15 into z 1.
    const sim::PlayerBody leaning_ahead = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.7f}));
    const std::vector<Cell3> none;
    const std::vector<Cell3> line{{0, 4, 3}};

    struct Case {
        const char* what;
        const sim::PlayerBody* body;
        Cell3 target;
        const std::vector<Cell3>* pending;
        bool placed;
    };
    // Rows that share a target differ in one input, which pins the cause: {0, 6, 0} turns on the
    // body's stance and {0, 5, 3} on the pending list. y 32 is refused because the upper bound is
    // exclusive.
    const Case cases[] = {
        {"on the ground ahead", &standing, {0, 4, 2}, &none, true},
        {"outside the world", &standing, {0, 32, 2}, &none, false},
        {"below the world", &standing, {0, -1, 2}, &none, false},
        {"not empty", &standing, {0, 3, 2}, &none, false},
        {"under water", &standing, {4, 4, 2}, &none, false},
        {"inside the standing body", &standing, {0, 5, 0}, &none, false},
        {"beside the body, just clear of it", &clear_beside, {-1, 4, 0}, &none, true},
        {"ahead, the body reaching into it", &leaning_ahead, {0, 4, 1}, &none, false},
        {"above the standing body reaches 2.7", &standing, {0, 6, 0}, &none, false},
        {"above the crouched body against the ceiling", &crouched, {0, 6, 0}, &none, true},
        {"already pending", &standing, {0, 4, 3}, &line, false},
        {"on a pending cell", &standing, {0, 5, 3}, &line, true},
        {"without the pending cell", &standing, {0, 5, 3}, &none, false},
        {"floor hidden behind a wall", &standing, {0, 4, -5}, &none, false},
        {"floating, nothing around", &standing, {5, 10, 5}, &none, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_block_placement(w, *c.body, c.target, *c.pending, 6.0f).has_value(), c.placed) << c.what;
    }

    // The first sample of the support below is the centre of the floor's top face.
    EXPECT_EQ(check_block_placement(w, standing, {0, 4, 2}, none, 6.0f),
              aim_at(standing, {0, 4, 2}, {0.5f, 0.5f - 0.501f, 0.5f}));
    // The same targets pass in the open, dry world: the refusals above come
    // from the water and the wall.
    const world::World open = flat_world();
    EXPECT_TRUE(check_block_placement(open, standing, {4, 4, 2}, none, 6.0f).has_value());
    EXPECT_TRUE(check_block_placement(open, standing, {0, 4, -5}, none, 6.0f).has_value());
    // Out of reach.
    EXPECT_FALSE(check_block_placement(w, standing, {0, 4, 2}, none, 1.0f).has_value());
}

TEST(BlockPlacement, LowestLayerIsRefusedEvenWithASupport) {
    auto made = world::World::create({{-8, 0, -8}, {8, 32, 8}});
    ASSERT_TRUE(made.has_value());
    world::World w = std::move(*made);
    put_block(w, {1, 0, 2});
    put_block(w, {1, 1, 2});
    put_block(w, {0, 0, 3});
    const sim::PlayerBody body = standing_at(at({0, 1, 0}, {0.5f, 0.0f, 0.5f}));
    const std::vector<Cell3> none;
    // The target is in bounds and empty, with blocks at its +x and +z sides, yet is refused. One
    // layer up, {0, 1, 3} passes on top of {0, 0, 3}.
    EXPECT_FALSE(check_block_placement(w, body, {0, 0, 2}, none, 6.0f).has_value());
    EXPECT_TRUE(check_block_placement(w, body, {0, 1, 3}, none, 6.0f).has_value());
}

// The walk visits only cells inside the bounds it is given; bounds wider
// than the world's are the caller's fault.
TEST(PlacementRayDeathTest, BoundsBeyondTheWorldStop) {
    const world::World w = flat_world();
    world::Cell3 hi = w.bounds.max;
    hi[1] += 8;
    // y 36 lies above the world's last layer, 31, but below the widened limit of 40, so clipping
    // to hi leaves the ray starting outside the world.
    const world::Position above = at({0, w.bounds.max[1] + 4, 0}, {0.5f, 0.5f, 0.5f});
    EXPECT_DEATH((void)cast_placement_ray(above, {0, -1, 0}, 16.0f, w.bounds.min, hi, w, {}),
                 "ray clipped to world bounds");
}

TEST(PlacementRay, InputsThatGiveNoHit) {
    const world::World w = flat_world();
    const world::Cell3 lo = w.bounds.min, hi = w.bounds.max;
    // The floor's top is 2.5 below this origin, so a downward reach of 6 would hit and one of 2
    // falls short.
    const world::Position o = at({0, 6, 0}, {0.5f, 0.5f, 0.5f});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::array<float, 3> dir;
        float max;
    };
    const Case cases[] = {
        {"zero direction", {0, 0, 0}, 6.0f},     {"negative reach", {0, -1, 0}, -1.0f},
        {"NaN reach", {0, -1, 0}, nan},          {"infinite reach", {0, -1, 0}, inf},
        {"NaN direction", {0, nan, 0}, 6.0f},    {"infinite direction", {inf, -1, 0}, 6.0f},
        {"too short", {0, -1, 0}, 2.0f},
    };
    for (const Case& c : cases) EXPECT_FALSE(cast_placement_ray(o, c.dir, c.max, lo, hi, w, {})) << c.what;
    // -0 is a valid length: the origin's own cell is still tested.
    const auto inside = cast_placement_ray(at({0, 2, 0}, {0.5f, 0.5f, 0.5f}), {0, -1, 0}, -0.0f, lo, hi, w, {});
    ASSERT_TRUE(inside.has_value());
    EXPECT_EQ(*inside, (PlacementRayHit{{0, 2, 0}, {0, 0, 0}, 0.0f, true}));
    // Parallel to x, outside the bounds on that axis.
    EXPECT_FALSE(cast_placement_ray(at({100, 40, 0}), {0, -1, 0}, 100.0f, lo, hi, w, {}));
}

TEST(PlacementRay, HitsFacesEntriesAndCorners) {
    const world::World w = flat_world();
    const world::Cell3 lo = w.bounds.min, hi = w.bounds.max;
    struct Case {
        const char* what;
        world::Position origin;
        std::array<float, 3> dir;
        std::vector<Cell3> pending;
        PlacementRayHit hit;
    };
    // Distances are in cells whatever the length of dir: {0, -2, 0} from y 6.5 to the floor at 4
    // gives 2.5. In the corner row both axes cross after 0.5, at √0.5 ≈ 0.7071; the walk goes
    // straight to {1, 6, 0} and reports the x face. The last row runs from (-10, -2) to (-8, 0),
    // which is 2√2 ≈ 2.8284, and names x again.
    const Case cases[] = {
        {"down onto the floor", at({0, 6, 0}, {0.5f, 0.5f, 0.5f}), {0, -2, 0}, {}, {{0, 3, 0}, {0, 1, 0}, 2.5f, true}},
        {"from above the world onto a pending cell", at({0, 40, 0}, {0.5f, 0.5f, 0.5f}), {0, -1, 0}, {{0, 31, 0}},
         {{0, 31, 0}, {0, 1, 0}, 8.5f, true}},
        {"exact corner: tied axes step together", at({0, 5, 0}, {0.5f, 0.5f, 0.5f}), {1, 1, 0}, {{1, 6, 0}},
         {{1, 6, 0}, {-1, 0, 0}, 0.70710677f, true}},
        {"sideways along +x", at({0, 5, 0}, {0.25f, 0.5f, 0.5f}), {1, 0, 0}, {{3, 5, 0}},
         {{3, 5, 0}, {-1, 0, 0}, 2.75f, true}},
        {"into the bounds across an edge: the earlier axis keeps the entry face", at({-10, -2, 0}, {0.0f, 0.0f, 0.5f}),
         {1, 1, 0}, {}, {{-8, 0, 0}, {-1, 0, 0}, 2.8284271f, true}},
    };
    for (const Case& c : cases) {
        const auto hit = cast_placement_ray(c.origin, c.dir, 50.0f, lo, hi, w, c.pending);
        ASSERT_TRUE(hit.has_value()) << c.what;
        EXPECT_EQ(hit->cell, c.hit.cell) << c.what;
        EXPECT_EQ(hit->normal, c.hit.normal) << c.what;
        EXPECT_NEAR(hit->distance, c.hit.distance, 1e-5f) << c.what;
        EXPECT_EQ(hit->usable, c.hit.usable) << c.what;
    }
}

TEST(PlacementRay, UnknownTerrainStopsButCarriesNothing) {
    auto made = world::World::create_uncovered({{-8, 0, -8}, {8, 32, 8}});
    ASSERT_TRUE(made.has_value());
    // This world's terrain is not known, so the walk stops in the origin's own cell rather than
    // passing through it as empty.
    const auto hit =
        cast_placement_ray(at({0, 6, 0}, {0.5f, 0.5f, 0.5f}), {0, -1, 0}, 6.0f, made->bounds.min, made->bounds.max, *made, {});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->cell, (Cell3{0, 6, 0}));
    EXPECT_FALSE(hit->usable);
    // A pending cell counts as a block even where the terrain is unknown, so the same ray now ends
    // on something usable.
    const std::vector<Cell3> pending{{0, 6, 0}};
    const auto own = cast_placement_ray(at({0, 6, 0}, {0.5f, 0.5f, 0.5f}), {0, -1, 0}, 6.0f, made->bounds.min,
                                        made->bounds.max, *made, pending);
    ASSERT_TRUE(own.has_value());
    EXPECT_TRUE(own->usable);
}

}  // namespace
}  // namespace tovek::net::block_placement_test
