#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "sim/shelter_queries.hpp"
#include "sim/wind_exposure.hpp"
#include "weather_test_support.hpp"

namespace tovek::sim {
namespace {

using weather_test::at;

class ShelterTest : public ::testing::Test {
protected:
    // Floor below y = 4; a one-block roof over column (0, 0) at y = 8; a wall
    // east of column (-10, 0); water in column (6, 6) up to y = 6.5.
    world::World world = [] {
        world::World w = weather_test::open_world(16, 32, 4);
        weather_test::fill(w, {0, 8, 0}, {1, 9, 1});
        weather_test::fill(w, {-8, 4, -3}, {-7, 12, 4});
        weather_test::put_water(w, 6, 6, 4, 6 * 256 + 128);
        return w;
    }();
    const std::array<float, 3> down{0.0f, -1.0f, 0.0f};
};

TEST_F(ShelterTest, SkyExposure) {
    struct Case {
        const char* name;
        world::Position p;
        std::array<float, 3> fall;
        bool exposed;
    };
    const Case cases[] = {
        {"under the roof", at({0, 4, 0}, {0.5f, 0.5f, 0.5f}), down, false},
        {"open ground", at({4, 4, 4}, {0.5f, 0.5f, 0.5f}), down, true},
        {"slanted rain past the roof", at({0, 4, 0}, {0.5f, 0.5f, 0.5f}), {0.0f, -1.0f, 1.0f}, true},
        {"slanted rain into the roof", at({0, 4, -3}, {0.5f, 0.5f, 0.5f}), {0.0f, -1.0f, -0.75f}, false},
        {"rain that does not fall", at({4, 4, 4}), {0.0f, 0.0f, 1.0f}, false},
        {"not finite", at({4, 4, 4}), {NAN, -1.0f, 0.0f}, false},
        {"inside the floor", at({4, 2, 4}), down, false},
        {"under water", at({6, 6, 6}, {0.5f, 0.25f, 0.5f}), down, false},
        {"above the water surface", at({6, 6, 6}, {0.5f, 0.75f, 0.5f}), down, true},
        {"at the water surface", at({6, 6, 6}, {0.5f, 0.5f, 0.5f}), down, true},
    };
    for (const Case& c : cases) EXPECT_EQ(column_sky_exposure(world, c.p, c.fall), c.exposed) << c.name;
}

TEST_F(ShelterTest, RainShelterProbe) {
    const auto open = rain_shelter_probe(world, at({4, 4, 4}, {0.5f, 0.5f, 0.5f}), {0.0f, 0.0f, 1.0f}, down, 3.0f);
    EXPECT_EQ(open, (RainShelter{1.0f, 1.0f, 9}));
    const auto inside = rain_shelter_probe(world, at({4, 2, 4}), {0.0f, 0.0f, 1.0f}, down, 3.0f);
    EXPECT_EQ(inside, (RainShelter{0.0f, 0.0f, 1}));
    // Under the roof the ring looks for sky around: every point of it sees some.
    const auto roof = rain_shelter_probe(world, at({0, 4, 0}, {0.5f, 0.5f, 0.5f}), {0.0f, 0.0f, 1.0f}, down, 4.0f);
    EXPECT_EQ(roof.queries, 1u + 16u + 8u);
    EXPECT_NEAR(roof.sky, 8.0f / 9.0f, 1e-6f);
    // A view shorter than 0.1 fans out towards +x, where the wall stands.
    const world::Position by_wall = at({-10, 5, 0}, {0.5f, 0.5f, 0.5f});
    const auto tiny_view = rain_shelter_probe(world, by_wall, {0.01f, 0.0f, 0.0f}, down, 6.0f);
    const auto facing_away = rain_shelter_probe(world, by_wall, {1.0f, 0.0f, 0.0f}, down, 6.0f);
    const auto facing_wall = rain_shelter_probe(world, by_wall, {-1.0f, 0.0f, 0.0f}, down, 6.0f);
    EXPECT_LT(tiny_view.enclosure, 1.0f);
    EXPECT_EQ(tiny_view.enclosure, facing_wall.enclosure);
    EXPECT_EQ(facing_away.enclosure, 1.0f);
}

// Under a roof at the top of the cell range, the ring points east of the
// probe lie past the last cell: those angles (0, 45 and 315 degrees) are
// skipped whole, so only five enclosure rays count and each is open.
TEST(ShelterProbeAtTheRangeEnd, SkipsAnglesWhoseRingPointFails) {
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    auto w = world::World::create({{top - 64, 0, -32}, {top, 32, 32}});
    ASSERT_TRUE(w.has_value());
    weather_test::fill(*w, {top - 8, 8, 0}, {top - 7, 9, 1});
    const world::Position p = at({top - 8, 4, 0}, {0.5f, 0.5f, 0.5f});
    const std::array<float, 3> down{0.0f, -1.0f, 0.0f};
    // Radius 40: ring points 20 cells out; the enclosure rays face -x.
    const auto probe = rain_shelter_probe(*w, p, {1.0f, 0.0f, 0.0f}, down, 40.0f);
    EXPECT_EQ(probe.enclosure, 5.0f * 0.125f);
    // The centre, then five open ring rays (two queries each), then five
    // enclosure rays.
    EXPECT_EQ(probe.queries, 1u + 5u * 2u + 5u);
}

TEST_F(ShelterTest, OpenWindExposure) {
    const world::Position field = at({4, 5, 4}, {0.5f, 0.5f, 0.5f});
    EXPECT_EQ(open_wind_exposure({3.0f, 0.0f, 1.0f}, 8.0f, world, field), (std::array<float, 3>{3.0f, 0.0f, 1.0f}));
    EXPECT_EQ(open_wind_exposure({0.0f, 2.0f, 0.0f}, 8.0f, world, field), (std::array<float, 3>{0.0f, 2.0f, 0.0f}));
    EXPECT_EQ(open_wind_exposure({3.0f, 0.0f, 1.0f}, 8.0f, world, at({4, 2, 4})), (std::array<float, 3>{}));
    EXPECT_EQ(open_wind_exposure({3.0f, 0.0f, 1.0f}, 8.0f, world, at({6, 6, 6}, {0.5f, 0.25f, 0.5f})),
              (std::array<float, 3>{}));
    // Leeward of the wall the upwind rays are blocked.
    const auto lee = open_wind_exposure({4.0f, 0.0f, 0.0f}, 8.0f, world, at({-6, 5, 0}, {0.5f, 0.5f, 0.5f}));
    EXPECT_LT(lee[0], 4.0f);
}

// Whether a ray from o along d within `length` passes through the unit cube
// of `cell`: the slab test written out in f64.
bool ray_meets_cell(const std::array<double, 3>& o, const std::array<double, 3>& d, double length,
                    const world::Cell3& cell) {
    double enter = 0.0, leave = length;
    for (int a = 0; a < 3; ++a) {
        const double lo = static_cast<double>(cell[a]), hi = lo + 1.0;
        if (d[a] == 0.0) {
            if (o[a] < lo || o[a] >= hi) return false;
            continue;
        }
        const double t1 = (lo - o[a]) / d[a], t2 = (hi - o[a]) / d[a];
        enter = std::max(enter, std::min(t1, t2));
        leave = std::min(leave, std::max(t1, t2));
    }
    return enter <= leave;
}

TEST(WindExposure, EachRayOfTheFansCountsOnce) {
    // One block far along each ray in turn (50 of 60 cells, where a ray a
    // degree off would miss it): the rays it stops leave the share of the
    // wind they carry, straight up and 33 degrees around it for the vertical
    // part, 45 and 18.4 degrees either side of upwind, level and raised by
    // 0.65, for the horizontal part.
    const std::array<float, 3> wind{-3.0f, 0.5f, -4.0f};
    const double ux = 0.6, uz = 0.8;  // upwind
    auto unit = [](double x, double y, double z) {
        const double n = std::sqrt(x * x + y * y + z * z);
        return std::array<double, 3>{x / n, y / n, z / n};
    };
    const double s = 0.5449884, c = 0.8384437;
    const std::array<std::array<double, 3>, 5> up{{{0, 1, 0}, {s, c, 0}, {-s, c, 0}, {0, c, s}, {0, c, -s}}};
    std::vector<std::array<double, 3>> fan;
    for (const double e : {0.0, 0.65}) {
        fan.push_back(unit(ux + uz, e, uz - ux));
        fan.push_back(unit(ux + uz / 3.0, e, uz - ux / 3.0));
        fan.push_back(unit(ux - uz / 3.0, e, ux / 3.0 + uz));
        fan.push_back(unit(ux - uz, e, ux + uz));
    }
    std::vector<std::array<double, 3>> all(up.begin(), up.end());
    all.insert(all.end(), fan.begin(), fan.end());
    const std::array<double, 3> origin{0.5, 0.5, 0.5};
    const world::Position p = at({0, 0, 0}, {0.5f, 0.5f, 0.5f});
    for (std::size_t target = 0; target < all.size(); ++target) {
        auto made = world::World::create({{-64, -64, -64}, {64, 64, 64}});
        ASSERT_TRUE(made);
        world::World w = std::move(*made);
        world::Cell3 block;
        for (int a = 0; a < 3; ++a) block[a] = static_cast<std::int64_t>(std::floor(origin[a] + 50.0 * all[target][a]));
        weather_test::fill(w, block, {block[0] + 1, block[1] + 1, block[2] + 1});
        int up_open = 0, fan_open = 0;
        for (const auto& d : up) up_open += !ray_meets_cell(origin, d, 60.0, block);
        for (const auto& d : fan) fan_open += !ray_meets_cell(origin, d, 60.0, block);
        ASSERT_EQ(up_open + fan_open, 12) << target;
        const auto got = wind_exposure(wind, 60.0f, w, p);
        EXPECT_NEAR(got[0], -3.0 * fan_open / 8.0, 1e-6) << target;
        EXPECT_NEAR(got[1], 0.5 * up_open / 5.0, 1e-6) << target;
        EXPECT_NEAR(got[2], -4.0 * fan_open / 8.0, 1e-6) << target;
    }
}

// A ceiling 39.5 above the probe: straight up it is met at 39.5, along the
// four tilted rays at 39.5 / 0.8384437 = 47.11 (their own angle, 33 degrees
// from vertical). The probe length decides which of them stay open.
TEST(WindExposure, TiltedRaysMeetACeilingAtTheirOwnAngle) {
    auto made = world::World::create({{-64, -64, -64}, {64, 64, 64}});
    ASSERT_TRUE(made);
    world::World w = std::move(*made);
    weather_test::fill(w, {-64, 40, -64}, {64, 41, 64});
    const world::Position p = at({0, 0, 0}, {0.5f, 0.5f, 0.5f});
    const double tilted = 39.5 / 0.8384437;
    struct Case {
        float length;
        int open;
    };
    for (const Case c : {Case{39.4f, 5}, Case{39.6f, 4}, Case{static_cast<float>(tilted - 0.07), 4},
                         Case{static_cast<float>(tilted + 0.07), 0}}) {
        const auto got = wind_exposure({0.0f, 2.0f, 0.0f}, c.length, w, p);
        EXPECT_NEAR(got[1], 2.0 * c.open / 5.0, 1e-6) << c.length;
        EXPECT_EQ(got[0], 0.0f);
        EXPECT_EQ(got[2], 0.0f);
    }
}

// A ceiling 0.1 above the probe stops the four raised rays of the upwind fan
// at once; the four level ones run under it for good.
TEST(WindExposure, LevelFanRaysRunUnderALowCeiling) {
    auto made = world::World::create({{-64, -64, -64}, {64, 64, 64}});
    ASSERT_TRUE(made);
    world::World w = std::move(*made);
    weather_test::fill(w, {-64, 1, -64}, {64, 2, 64});
    const auto got = wind_exposure({-3.0f, 0.0f, -4.0f}, 40.0f, w, at({0, 0, 0}, {0.5f, 0.9f, 0.5f}));
    EXPECT_NEAR(got[0], -3.0 * 4.0 / 8.0, 1e-6);
    EXPECT_EQ(got[1], 0.0f);
    EXPECT_NEAR(got[2], -4.0 * 4.0 / 8.0, 1e-6);
}

// With open sky above the probe only the enclosure fan counts: a wall across
// its path at distance D is met by the ray (1, e, s) at D * sqrt(1 + s^2 + e^2),
// for s in -1, -1/3, 1/3, 1 and e in 0, 0.65; each ray adds an eighth of
// its openness, clamped to [0, 1] of the radius.
TEST(RainShelterEnclosure, EachFanRayMeetsAWallAtItsOwnSlant) {
    struct Case {
        std::int64_t cell_x;  // the probe's cell and offset along x
        float offset_x;
        float wall_distance;
        float radius;
    };
    for (const Case c : {Case{0, 0.5f, 2.5f, 4.0f}, Case{2, 0.98f, 0.02f, 6.0f}}) {
        auto made = world::World::create({{-64, -64, -64}, {64, 64, 64}});
        ASSERT_TRUE(made);
        world::World w = std::move(*made);
        weather_test::fill(w, {3, -64, -64}, {4, 64, 64});  // the wall's face is at x = 3
        const world::Position p = at({c.cell_x, 0, 0}, {c.offset_x, 0.5f, 0.5f});
        double expected = 0.0;
        for (const double e : {0.0, 0.65}) {
            for (const double s : {-1.0, -1.0 / 3.0, 1.0 / 3.0, 1.0}) {
                const double met = c.wall_distance * std::sqrt(1.0 + s * s + e * e);
                expected += 0.125 * std::min(met / c.radius, 1.0);
            }
        }
        // Looking at -x, so the fan faces the wall.
        const RainShelter got = rain_shelter_probe(w, p, {-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, c.radius);
        EXPECT_NEAR(got.enclosure, expected, 2e-6) << c.wall_distance;
        EXPECT_EQ(got.sky, 1.0f);
        EXPECT_EQ(got.queries, 9u);
    }
}

// Under a roof, the ring point at 315 degrees lies 30 cells out (radius 60);
// a block 27 cells along that bearing stops its ray, and only that one: a
// bearing three degrees off passes more than a cell beside it.
TEST(RainShelterRing, EachRingRayLeavesOnItsEighthOfATurn) {
    auto made = world::World::create({{-64, -64, -64}, {64, 64, 64}});
    ASSERT_TRUE(made);
    world::World w = std::move(*made);
    weather_test::fill(w, {0, 8, 0}, {1, 9, 1});      // the roof
    weather_test::fill(w, {19, 5, -19}, {20, 6, -18});  // 27 cells out at 315 degrees
    const world::Position p = at({0, 5, 0}, {0.5f, 0.5f, 0.5f});
    const RainShelter got = rain_shelter_probe(w, p, {0.0f, 0.0f, -1.0f}, {0.0f, -1.0f, 0.0f}, 60.0f);
    // The centre, seven open ring rays and their sky checks, one stopped ray,
    // eight enclosure rays (facing +z, all open).
    EXPECT_EQ(got.queries, 1u + 7u * 2u + 1u + 8u);
    EXPECT_NEAR(got.sky, 7.0f / 9.0f, 1e-6f);
    EXPECT_EQ(got.enclosure, 1.0f);
}

// A wall 49.5 cells along +x across the whole world: the fan ray at 18.4
// degrees from upwind (0.6, 0.8) meets it at 49.5 / its x component, about
// 60.205, and a probe 0.03 shorter or longer than that leaves it open or not.
TEST(WindExposure, TheNarrowFanRayMeetsAWallAtItsOwnBearing) {
    auto made = world::World::create({{-64, -64, -64}, {64, 64, 64}});
    ASSERT_TRUE(made);
    world::World w = std::move(*made);
    weather_test::fill(w, {50, -64, -64}, {51, 64, 64});
    const double ux = 0.6, uz = 0.8;
    std::vector<double> x_parts;  // of each fan ray, normalised
    for (const double e : {0.0, 0.65}) {
        for (const auto& [x, z] : {std::pair{ux + uz, uz - ux}, std::pair{ux + uz / 3.0, uz - ux / 3.0},
                                   std::pair{ux - uz / 3.0, ux / 3.0 + uz}, std::pair{ux - uz, ux + uz}}) {
            x_parts.push_back(x / std::sqrt(x * x + e * e + z * z));
        }
    }
    const double narrow = 49.5 / x_parts[1];
    for (const double length : {narrow - 0.03, narrow + 0.03}) {
        int open = 0;
        for (const double x : x_parts) open += !(x > 0.0 && 49.5 / x <= length);
        const auto got = wind_exposure({-3.0f, 0.0f, -4.0f}, static_cast<float>(length), w,
                                       at({0, 0, 0}, {0.5f, 0.5f, 0.5f}));
        EXPECT_NEAR(got[0], -3.0 * open / 8.0, 1e-6) << length;
        EXPECT_NEAR(got[2], -4.0 * open / 8.0, 1e-6) << length;
    }
}

}  // namespace
}  // namespace tovek::sim
