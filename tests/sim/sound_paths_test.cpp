#include "sim/sound_paths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "sim_test_support.hpp"

namespace tovek::sim {
namespace {

using namespace test;

// Cells x, z in [-16, 16), y in [0, 32); a solid floor below y = 4.
world::World open_field() {
    auto w = world::World::create({{-16, 0, -16}, {16, 32, 16}});
    EXPECT_TRUE(w.has_value());
    fill(*w, {-16, 0, -16}, {16, kFloorTop, 16});
    return std::move(*w);
}

// A wall across the whole field, cells x in [x0, x1).
world::World walled_field(std::int64_t x0, std::int64_t x1) {
    world::World w = open_field();
    fill(w, {x0, kFloorTop, -16}, {x1, 32, 16});
    return w;
}

const world::Position kListener = at({-5, 10, 0}, {0.5f, 0.5f, 0.5f});
const world::Position kSource = at({7, 10, 0}, {0.5f, 0.5f, 0.5f});

TEST(SoundObstruction, OpenAirWallsAndDoors) {
    const float three = 1.0f - std::exp(-3.0f);
    // The side paths start 0.3 off the line and cross the wall slightly aslant.
    const float aslant = 3.0f * std::sqrt(1.0f + (0.3f / 12.0f) * (0.3f / 12.0f));
    const float wall = 0.5f * three + 0.5f * (1.0f - std::exp(-aslant));
    const float eight = 1.0f - std::exp(-8.0f);
    world::World door = walled_field(2, 5);
    for (std::int64_t y = 9; y < 12; ++y)
        for (std::int64_t z = -1; z < 2; ++z)
            for (std::int64_t x = 2; x < 5; ++x) ASSERT_TRUE(door.set_voxel({x, y, z}, 0));
    struct Case {
        const char* what;
        world::World world;
        float expected;
    };
    const Case cases[] = {
        {"open air", open_field(), 0.0f},
        {"a wall three cells thick", walled_field(2, 5), wall},
        {"a wall ten cells thick", walled_field(-2, 8), eight},
        {"through an open door", std::move(door), 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(path_obstruction(c.world, kListener, kSource), c.expected, 1e-6f) << c.what;
        EXPECT_NEAR(sound_obstruction(c.world, kListener, kSource, false), c.expected, 1e-6f) << c.what;
    }
    EXPECT_NEAR(three, 0.950213f, 1e-6f);
    EXPECT_NEAR(eight, 0.99966454f, 1e-6f);
}

TEST(SoundObstruction, NothingAtTheEndsOfItsRange) {
    const world::World wall = walled_field(-16, 16);
    struct Case {
        const char* what;
        world::Position listener;
        world::Position source;
        float expected;
    };
    const Case cases[] = {
        {"0.05 apart inside rock", at({0, 10, 0}, {0.5f, 0.5f, 0.5f}), at({0, 10, 0}, {0.55f, 0.5f, 0.5f}), 0.0f},
        {"80 apart", at({-40, 10, 0}, {0.25f, 0.5f, 0.5f}), at({40, 10, 0}, {0.25f, 0.5f, 0.5f}), 0.0f},
        {"just inside 80", at({-40, 10, 0}, {0.5f, 0.5f, 0.5f}), at({39, 10, 0}, {0.75f, 0.5f, 0.5f}),
         1.0f - std::exp(-8.0f)},
        {"listener 81 below the world", at({0, -82, 0}, {0.5f, 0.5f, 0.5f}), at({0, -10, 0}, {0.5f, 0.5f, 0.5f}),
         0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(sound_obstruction(wall, c.listener, c.source, true), c.expected, 1e-6f) << c.what;
}

TEST(SoundObstruction, RelocatesABuriedSourceToTheNearestOpenSpot) {
    world::World w = open_field();
    fill(w, {4, 10, 0}, {7, 11, 1});  // a buried bar, the source at its far end
    const world::Position source = at({6, 10, 0}, {0.5f, 0.5f, 0.5f});
    const float buried = sound_obstruction(w, kListener, source, false);
    EXPECT_GT(buried, 0.0f);
    // (5.0, 9.0, 0.5) and (5.0, 10.5, -1.0) are equally near; the first
    // visited (dy before dz) wins.
    const world::Position moved = at({5, 9, 0}, {0.0f, 0.0f, 0.5f});
    EXPECT_EQ(sound_obstruction(w, kListener, source, true), path_obstruction(w, kListener, moved));
    EXPECT_LT(sound_obstruction(w, kListener, source, true), buried);
    // In open air the source still moves up to 1.5 per axis toward the
    // listener; nothing lies in between either way.
    EXPECT_EQ(sound_obstruction(open_field(), kListener, kSource, true), 0.0f);
}

TEST(SoundMarch, EndCellsNeverCount) {
    world::World w = open_field();
    put_block(w, {0, 10, 0});
    put_block(w, {4, 10, 0});
    const world::Position from = at({0, 10, 0}, {0.5f, 0.5f, 0.5f});
    const world::Position to = at({4, 10, 0}, {0.5f, 0.5f, 0.5f});
    EXPECT_EQ(march_sound_path(w, from, to, false), (SoundPathTrace{0, 0.0f}));
    put_block(w, {2, 10, 0});
    EXPECT_EQ(march_sound_path(w, from, to, false), (SoundPathTrace{0, 1.0f}));
    // Starting on a boundary and heading down, through the cell below it.
    const world::Position boundary = at({3, 10, 0}, {0.0f, 0.5f, 0.5f});
    EXPECT_EQ(march_sound_path(w, boundary, from, false), (SoundPathTrace{0, 1.0f}));
    EXPECT_EQ(march_sound_path(w, from, from, true), (SoundPathTrace{}));
}

// The march against a plain sampler: midpoints of many short steps, each
// adding its length when its cell is blocked and is neither end's cell.
TEST(SoundMarch, AgreesWithFineSamplingInRandomWorlds) {
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> coord(-12, 11);
    std::uniform_real_distribution<float> frac(0.0f, 0.999f);
    for (int round = 0; round < 40; ++round) {
        world::World w = open_field();
        for (int i = 0; i < 300; ++i) put_block(w, {coord(rng), 4 + (coord(rng) + 12) / 2, coord(rng)});
        for (int pair = 0; pair < 10; ++pair) {
            const world::Position from = at({coord(rng), 4 + (coord(rng) + 12) / 2, coord(rng)},
                                            {frac(rng), frac(rng), frac(rng)});
            const world::Position to = at({coord(rng), 4 + (coord(rng) + 12) / 2, coord(rng)},
                                          {frac(rng), frac(rng), frac(rng)});
            const world::Vec3d d = to.difference(from);
            const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            constexpr int kSteps = 20000;
            double blocked = 0.0;
            for (int k = 0; k < kSteps && blocked < 8.0; ++k) {
                const double t = (k + 0.5) / kSteps;
                const auto p = from.translate({d[0] * t, d[1] * t, d[2] * t});
                ASSERT_TRUE(p);
                if (p->cell != from.cell && p->cell != to.cell && w.closed_cell(p->cell)) blocked += len / kSteps;
            }
            blocked = std::min(blocked, 8.0);
            if (blocked < 0.0001) blocked = 0.0;
            EXPECT_NEAR(march_sound_path(w, from, to, false).solid_length, blocked, 0.01)
                << round << "/" << pair << " length " << len;
        }
    }
}

TEST(SoundMarch, CountsWaterSurfaces) {
    // A pond in columns x 2..5, z 0, from the floor up to y = 8.
    world::World w = open_field();
    for (std::int64_t x = 2; x < 6; ++x) put_water(w, x, 0, kFloorTop, 8 * 256);
    put_block(w, {6, 5, 0});
    struct Case {
        const char* what;
        world::Position from;
        world::Position to;
        SoundPathTrace expected;
    };
    const Case cases[] = {
        {"down into the pond and out through its side", at({-2, 10, 0}, {0.5f, 0.5f, 0.5f}),
         at({8, 6, 0}, {0.5f, 0.5f, 0.5f}), {2, 0.0f}},
        {"surfacing", at({3, 5, 0}, {0.5f, 0.5f, 0.5f}), at({3, 12, 0}, {0.5f, 0.5f, 0.5f}), {1, 0.0f}},
        {"from water through rock into air", at({3, 5, 0}, {0.5f, 0.5f, 0.5f}), at({9, 5, 0}, {0.5f, 0.5f, 0.5f}),
         {0, 1.0f}},
        {"along the pond", at({2, 5, 0}, {0.5f, 0.5f, 0.5f}), at({5, 6, 0}, {0.5f, 0.5f, 0.5f}), {0, 0.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(march_sound_path(w, c.from, c.to, true), c.expected) << c.what;
        EXPECT_EQ(march_sound_path(w, c.from, c.to, false).crossings, 0) << c.what;
    }
    // Each crossing weighs 2 in every path's exponent.
    const float through = path_obstruction(w, cases[0].from, cases[0].to);
    EXPECT_NEAR(through, 1.0f - std::exp(-4.0f), 1e-6f);
}

TEST(SoundReflections, WallAndFloorReflectTheSource) {
    world::World w = open_field();
    fill(w, {3, kFloorTop, -16}, {4, 32, 16});  // a wall whose face is at x = 3
    const world::Position listener = at({0, 10, 0}, {0.5f, 0.5f, 0.5f});
    const world::Position source = at({0, 10, 4}, {0.5f, 0.5f, 0.5f});
    const SoundReflections r = find_sound_reflections(w, listener, source, 20.0f);
    ASSERT_TRUE(r[0] && r[1]);
    // Wall: image at (5, 0, 4) from the listener.
    const auto strength = [](double nx, double ny, double nz, double ix, double iy, double iz) {
        const double len = std::sqrt(ix * ix + iy * iy + iz * iz);
        const double g = (1.0 - len / 80.0) / (1.0 + 0.04 * len);
        return std::sqrt(nx * ny * nz == 0 ? std::fabs(nx + ny + nz) : 0.0) * g;
    };
    const world::Vec3d wall_image = r[0]->image.difference(listener);
    EXPECT_NEAR(wall_image[0], 5.0, 1e-5);
    EXPECT_NEAR(wall_image[1], 0.0, 1e-5);
    EXPECT_NEAR(wall_image[2], 4.0, 1e-5);
    EXPECT_NEAR(r[0]->path_length, std::sqrt(41.0f), 1e-5f);
    // Cosine between the outgoing direction (-2.5, 0, 2) and the normal (-1, 0, 0).
    EXPECT_NEAR(r[0]->strength, strength(2.5 / std::sqrt(10.25), 0, 0, 5, 0, 4), 1e-5);
    // Floor at y = 4, 6.5 below: image at (0, -13, 4).
    const world::Vec3d floor_image = r[1]->image.difference(listener);
    EXPECT_NEAR(floor_image[1], -13.0, 1e-5);
    EXPECT_NEAR(r[1]->path_length, std::sqrt(185.0f), 1e-4f);
    EXPECT_NEAR(r[1]->strength, strength(0, 6.5 / std::sqrt(46.25), 0, 0, 13, 4), 1e-5);

    // A range too short to reach the floor keeps only the wall.
    const SoundReflections near = find_sound_reflections(w, listener, source, 5.0f);
    EXPECT_TRUE(near[0]);
    EXPECT_FALSE(near[1]);
    for (float range : {0.5f, 81.0f}) {
        const SoundReflections none = find_sound_reflections(w, listener, source, range);
        EXPECT_FALSE(none[0] || none[1]) << range;
    }
    // A source behind the wall is not reflected by it, nor heard via the floor.
    const SoundReflections behind = find_sound_reflections(w, listener, at({6, 10, 0}, {0.5f, 0.5f, 0.5f}), 20.0f);
    EXPECT_FALSE(behind[0] || behind[1]);
}

TEST(ListenerEnclosure, OpenFieldAndRoom) {
    world::World room = open_field();
    fill(room, {-3, kFloorTop, -3}, {4, 14, 4});
    fill(room, {-2, kFloorTop, -2}, {3, 13, 3}, 0);
    for (std::int64_t y = kFloorTop; y < 13; ++y)
        for (std::int64_t z = -2; z < 3; ++z)
            for (std::int64_t x = -2; x < 3; ++x) ASSERT_TRUE(room.set_voxel({x, y, z}, 0));
    const world::Position listener = at({0, 10, 0}, {0.5f, 0.5f, 0.5f});
    EXPECT_EQ(listener_enclosure(open_field(), listener, 5.0f), 0.0f);  // the floor below never counts
    EXPECT_NEAR(listener_enclosure(room, listener, 10.0f), 0.75f, 1e-6f);
    EXPECT_EQ(listener_enclosure(room, listener, 0.5f), 0.0f);
    EXPECT_EQ(listener_enclosure(room, listener, 81.0f), 0.0f);
}

// A wall across z and a source in a pond: the image lies behind the wall on
// the z axis, and the leg that leaves the water costs 1 - 0.65 (1 - e^-2).
TEST(SoundReflections, AZWallMirrorsAcrossZAndWaterDampsTheLegs) {
    const world::Position listener = at({0, 10, 0}, {0.5f, 0.5f, 0.5f});
    const world::Position source = at({4, 10, 0}, {0.5f, 0.5f, 0.5f});
    // Image (4, 0, 5): the face lies 2.5 beyond the listener. The reflected
    // ray leaves the face at (2, 0, 2.5) towards the source, (2, 0, -2.5).
    const double image = std::sqrt(41.0);
    const double g = (1.0 - image / 80.0) / (1.0 + 0.04 * image);
    const double cosine = 2.5 / std::sqrt(10.25);
    const double dry = std::sqrt(cosine) * g;
    const double wet = dry * (1.0 - 0.65 * (1.0 - std::exp(-2.0)));
    struct Case {
        const char* what;
        bool pond;
        double strength;
    };
    const Case cases[] = {{"dry", false, dry}, {"source under water", true, wet}};
    for (const Case& c : cases) {
        world::World w = open_field();
        fill(w, {-16, kFloorTop, 3}, {16, 32, 4});  // a wall whose face is at z = 3
        if (c.pond) put_water(w, 4, 0, kFloorTop, 12 * 256);
        const SoundReflections r = find_sound_reflections(w, listener, source, 20.0f);
        ASSERT_TRUE(r[0]) << c.what;
        const world::Vec3d at_image = r[0]->image.difference(listener);
        EXPECT_NEAR(at_image[0], 4.0, 1e-5) << c.what;
        EXPECT_NEAR(at_image[1], 0.0, 1e-5) << c.what;
        EXPECT_NEAR(at_image[2], 5.0, 1e-5) << c.what;
        EXPECT_NEAR(r[0]->path_length, image, 1e-5) << c.what;
        EXPECT_NEAR(r[0]->strength, c.strength, 1e-5) << c.what;
    }
    EXPECT_NEAR(wet, 0.283444, 1e-6);  // worked by hand: 0.64718 x 0.43797
}

}  // namespace
}  // namespace tovek::sim
