#include "sim/player_body.hpp"

#include <gtest/gtest.h>

#include "sim/cell_reader.hpp"
#include "sim/record_checks.hpp"
#include "sim_test_support.hpp"
#include "world/world_test_support.hpp"

namespace tovek::sim {
namespace {

using namespace test;

TEST(PlayerBody, ScanBoxStartsAboveTheFeetAndEndsBelowTheHead) {
    // The scan-box offsets are float sums, not the decimal literals.
    EXPECT_EQ(static_cast<double>(2.7f - 0.0001f), 2.6999001502990723);
    EXPECT_EQ(static_cast<double>(1.8f - 0.0001f), 1.7998999357223511);
    EXPECT_EQ(static_cast<double>(0.4499f), 0.44990000128746033);

    world::World w = flat_world();
    struct Case {
        float feet_y;      // offset in cell 4
        std::int64_t ceiling;
        bool crouched;
        bool blocked;
    };
    const Case cases[] = {
        {0.0f, 7, false, false},     // head 2.7 below... exactly at the ceiling: clear
        {0.3f, 7, false, false},     // head at 6.99990015
        {0.3001f, 7, false, true},   // head reaches into the ceiling cell
        {0.0f, 6, true, false},      // crouched under a ceiling two cells up
        {0.0f, 6, false, true},      // standing there is blocked
    };
    for (const Case& c : cases) {
        world::World room = flat_world();
        fill(room, {-8, c.ceiling, -8}, {8, c.ceiling + 1, 8});
        PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, c.feet_y, 0.5f}));
        b.crouched = c.crouched;
        EXPECT_EQ(body_box_blocked(room, b), c.blocked) << c.feet_y << " " << c.ceiling << " " << c.crouched;
    }
    // Feet exactly on top of the floor: clear and supported.
    const PlayerBody on_floor = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    EXPECT_FALSE(body_box_blocked(w, on_floor));
    EXPECT_TRUE(supported_below(w, on_floor));
    // Half a body into a wall.
    fill(w, {1, 4, -8}, {2, 8, 8});
    EXPECT_TRUE(body_box_blocked(w, standing_at(at({0, 4, 0}, {0.6f, 0.0f, 0.5f}))));
    EXPECT_FALSE(body_box_blocked(w, standing_at(at({0, 4, 0}, {0.55f, 0.0f, 0.5f}))));
}

TEST(PlayerBody, SupportToleranceIsTwoTenThousandthsOfACell) {
    world::World w = flat_world();
    struct Case {
        float offset_y;
        bool supported;
    };
    for (const Case c : {Case{0.0f, true}, Case{0.0002f, true}, Case{0.000201f, false}, Case{0.0003f, false}, Case{0.5f, false}}) {
        EXPECT_EQ(supported_below(w, standing_at(at({0, 4, 0}, {0.5f, c.offset_y, 0.5f}))), c.supported)
            << c.offset_y;
    }
    // Just below a boundary counts too.
    EXPECT_TRUE(supported_below(w, standing_at(at({0, 3, 0}, {0.5f, 0.9999f, 0.5f}))));
    // The world's edges support: the row below the bottom lies outside.
    auto open = world::World::create({{-8, 0, -8}, {8, 32, 8}});
    ASSERT_TRUE(open.has_value());
    EXPECT_TRUE(supported_below(*open, standing_at(at({0, 0, 0}, {0.5f, 0.0f, 0.5f}))));
    EXPECT_FALSE(supported_below(*open, standing_at(at({0, 1, 0}, {0.5f, 0.0f, 0.5f}))));
}

TEST(PlayerBody, EyeFollowsStepOffsetAndCrouch) {
    struct Case {
        bool crouched;
        float step_offset;
        double height;
    };
    for (const Case c : {Case{false, 0.0f, 2.25}, Case{false, 1.0f, 1.25}, Case{true, 1.0f, 0.45},
                         Case{true, 0.0f, 1.35}, Case{false, -1.0f, 3.25}, Case{false, -5.0f, 3.25}}) {
        PlayerBody b = standing_at(at({3, 4, -2}, {0.5f, 0.0f, 0.5f}));
        b.crouched = c.crouched;
        b.step_offset = c.step_offset;
        const world::Vec3d d = player_eye(b).difference(b.position);
        EXPECT_NEAR(d[1], c.height, 1e-6) << c.crouched << " " << c.step_offset;
        EXPECT_EQ(d[0], 0.0);
        EXPECT_EQ(d[2], 0.0);
    }
}

TEST(PlayerBody, UnknownTerrainBlocksAndIsNotOpenSpace) {
    auto made = world::World::create({{-64, 0, -64}, {64, 32, 64}});
    ASSERT_TRUE(made.has_value());
    world::World w = std::move(*made);
    // Absolute x and z in [0, 16) become unknown.
    world::world_test::make_unknown(w, {64, 0, 64});
    const PlayerBody touching = standing_at(at({-1, 10, 0}, {0.7f, 0.0f, 0.5f}), false);
    EXPECT_TRUE(body_box_blocked(w, touching));
    EXPECT_FALSE(body_inside_open_space(w, touching));
    const PlayerBody clear = standing_at(at({-2, 10, 0}, {0.5f, 0.0f, 0.5f}), false);
    EXPECT_FALSE(body_box_blocked(w, clear));
    EXPECT_TRUE(body_inside_open_space(w, clear));
    // Outside the world is blocked but does not stop the simulation.
    const PlayerBody edge = standing_at(at({-64, 10, -10}, {0.2f, 0.0f, 0.5f}), false);
    EXPECT_TRUE(body_box_blocked(w, edge));
    EXPECT_TRUE(body_inside_open_space(w, edge));
}

TEST(PlayerBody, FootingFactorPicksTheMaterialUnderMostOfTheFootprint) {
    world::World w = flat_world();
    world::World::Materials materials(2);
    materials[0].id = "mud";
    materials[0].speed = 128;
    materials[1].id = "ice";
    materials[1].speed = 64;
    ASSERT_TRUE(w.set_materials(materials));
    fill(w, {-8, 3, -8}, {0, 4, 8}, 1);
    fill(w, {0, 3, -8}, {8, 4, 8}, 2);
    struct Case {
        std::int64_t cell_x;
        float offset_x;
        float offset_y;
        float factor;
    };
    for (const Case c : {Case{0, 0.2f, 0.0f, 0.25f}, Case{-1, 0.8f, 0.0f, 0.5f}, Case{0, 0.2f, 0.5f, 1.0f},
                         Case{-3, 0.5f, 0.0f, 0.5f}}) {
        EXPECT_EQ(footing_factor(w, at({c.cell_x, 4, 0}, {c.offset_x, c.offset_y, 0.5f})), c.factor)
            << c.cell_x << " " << c.offset_x;
    }
    // Without materials every footing is normal.
    EXPECT_EQ(footing_factor(flat_world(), at({0, 4, 0}, {0.2f, 0.0f, 0.5f})), 1.0f);
}

TEST(PlayerBody, WaterAtTheEyeAndTheSwimmingProbe) {
    world::World w = flat_world();
    // Surface 1.75 cells above the feet at y 4.
    for (std::int64_t x = -2; x <= 2; ++x)
        for (std::int64_t z = -2; z <= 2; ++z) put_water(w, x, z, 4, 5 * 256 + 192);
    defs::Movement m = walking();
    PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    EXPECT_TRUE(swimming_at(w, b, m));  // probe at 1.485 is under 1.75
    EXPECT_FALSE(eye_under_water(b, w));
    b.crouched = true;
    EXPECT_TRUE(eye_under_water(b, w));  // eye at 1.35
    m.swim_speed = 0.005f;  // any speed above zero swims
    EXPECT_TRUE(swimming_at(w, b, m));
    m.swim_speed = 0.0f;
    EXPECT_FALSE(swimming_at(w, b, m));
    EXPECT_NEAR(w.water_depth_below(b.position), 1.75f, 1e-6f);
}

TEST(PlayerBody, ClearAlongRiseChecksEverySampleButTheBase) {
    world::World w = flat_world();
    put_block(w, {0, 8, 0});
    const PlayerBody b = standing_at(at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));
    EXPECT_FALSE(clear_along_rise(w, b, b.position, 1.0f, 5));
    EXPECT_TRUE(clear_along_rise(w, b, b.position, 1.4f, 7));  // head reaches y 8
    PlayerBody inside = b;
    inside.position = at({0, 2, 0}, {0.5f, 0.0f, 0.5f});
    // The base lies in the floor, but the one sample above it is clear.
    EXPECT_FALSE(clear_along_rise(w, inside, at({0, 3, 0}, {0.5f, 0.5f, 0.5f}), 0.5f, 1));
    EXPECT_TRUE(clear_along_rise(w, inside, at({0, 3, 0}, {0.5f, 0.5f, 0.5f}), 0.5f, 2));
}

// Only cells holding a voxel compete; the footprint's overlap with each is
// clipped to the cell, and of two equal overlaps the first visited (x inner,
// z outer) wins.
TEST(PlayerBody, FootingOverlapsAreClippedToTheCellAndTiesGoToTheFirst) {
    constexpr std::uint16_t kHole = 0xFFFF, kMud = 1, kIce = 2;
    struct Case {
        const char* what;
        std::uint16_t cells[2][2];  // [z + 1][x + 1] in the row below the feet
        float offset_x, offset_z;   // the feet in cell (0, 4, 0)
        float factor;
    };
    const Case cases[] = {
        // 0.5499 x 0.3499 both ways; the larger overlaps fall on holes.
        {"equal overlaps beside two holes", {{kHole, kMud}, {kIce, kHole}}, 0.1f, 0.1f, 0.5f},
        // 0.4469 of the footprint over the low cell, 0.4529 over the high one.
        {"just more over the high x cell", {{kMud, kIce}, {kMud, kIce}}, 0.003f, 0.5f, 0.25f},
        {"just more over the high z cell", {{kMud, kMud}, {kIce, kIce}}, 0.5f, 0.003f, 0.25f},
    };
    for (const Case& c : cases) {
        world::World w = flat_world();
        world::World::Materials materials(2);
        materials[0].id = "mud";
        materials[0].speed = 128;
        materials[1].id = "ice";
        materials[1].speed = 64;
        ASSERT_TRUE(w.set_materials(materials));
        for (std::int64_t z = -1; z <= 0; ++z) {
            for (std::int64_t x = -1; x <= 0; ++x) {
                const std::uint16_t m = c.cells[z + 1][x + 1];
                if (m == kHole) {
                    ASSERT_TRUE(w.set_voxel({x, 3, z}, 0));
                } else {
                    put_block(w, {x, 3, z}, kSolid, m);
                }
            }
        }
        EXPECT_EQ(footing_factor(w, at({0, 4, 0}, {c.offset_x, 0.0f, c.offset_z})), c.factor) << c.what;
    }
}

}  // namespace
}  // namespace tovek::sim

namespace tovek::sim {
namespace {

TEST(CellReader, AnswersLikeTheWorldsPointQuery) {
    auto made = world::World::create({{-64, 0, -64}, {64, 32, 64}});
    ASSERT_TRUE(made.has_value());
    world::World w = std::move(*made);
    world::world_test::make_unknown(w, {64, 0, 64});
    test::put_block(w, {-1, 3, -1});
    test::put_block(w, {-2, 3, -1}, 0u, 0u);
    test::put_block(w, {-20, 5, 7});
    CellReader reader(w);
    for (std::int64_t z = -2; z <= 1; ++z)
        for (std::int64_t y = 2; y <= 4; ++y)
            for (std::int64_t x = -3; x <= 1; ++x)
                EXPECT_EQ(reader.state({x, y, z}), w.voxel_state({x, y, z})) << x << " " << y << " " << z;
    for (const world::Cell3 c : {world::Cell3{-20, 5, 7}, world::Cell3{64, 5, 7}, world::Cell3{0, -1, 0},
                                 world::Cell3{5, 5, 5}, world::Cell3{-64, 0, -64}})
        EXPECT_EQ(reader.state(c), w.voxel_state(c)) << c[0] << " " << c[1] << " " << c[2];
}

}  // namespace
}  // namespace tovek::sim
