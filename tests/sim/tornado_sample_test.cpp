/*
 * Checks how a stored tornado record becomes a sample at a given tick, and how such a sample
 * becomes wind at a point. The fixture tests share a flat world and one profile: they take
 * track(), sometimes change a few fields, and read the optional result of sample_tornado, which is
 * empty when no funnel stands or the terrain is unknown. Influence passes a sample on to
 * tornado_influence, while the funnel formula test fills its TornadoSample by hand. Both formula
 * tests compute what they expect with unit_of, a local copy of the hash, so a slip in the
 * library's hash cannot cancel itself out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/tornado_sample.hpp"
#include "weather_test_support.hpp"

namespace tovek::sim::tornado_sample_test {
namespace {

using weather_test::at;
using weather_test::tornado_profile;

// With this profile the funnel grows in place from tick 1000 to 1060, travels 10 cells along x
// until 1180 and decays at the target until 1240. A query at tick 1030 therefore still finds it at
// the start point.
TornadoRecord track() {
    TornadoRecord r;
    r.start = at({0, 4, 0}, {0.5f, 0.0f, 0.5f});
    r.target = at({10, 4, 0}, {0.5f, 0.0f, 0.5f});
    r.id = 3;
    r.birth_tick = 1000;
    r.travel_ticks = 120;
    r.seed = 77;
    r.profile = 0;
    return r;
}

// GoogleTest builds a new fixture for each test, so blocks that one test fills into the world do
// not reach the next.
class TornadoTest : public ::testing::Test {
protected:
    world::World world = weather_test::open_world(32, 64, 4);  // ground at y = 4
    defs::TornadoProfile profile = tornado_profile();
};

TEST_F(TornadoTest, LifeAndTrack) {
    const TornadoRecord r = track();
    struct Case {
        const char* name;
        std::uint32_t tick;
        // Empty means that no sample at all is expected, which is different from a sample of zero
        // strength.
        std::optional<world::Cell3> base_cell;
        float envelope;
    };
    // Tick 1030 is 30 of 60 growth ticks, 1120 is 60 of 120 travel ticks and so x = 5, and 1210 is
    // 30 of 60 decay ticks.
    const Case cases[] = {
        {"before birth", 999, std::nullopt, 0.0f},
        {"at birth nothing has grown", 1000, std::nullopt, 0.0f},
        {"half grown", 1030, world::Cell3{0, 4, 0}, 0.5f},
        {"half way along", 1120, world::Cell3{5, 4, 0}, 1.0f},
        {"at the target", 1180, world::Cell3{10, 4, 0}, 1.0f},
        {"decaying", 1210, world::Cell3{10, 4, 0}, 0.5f},
        {"gone", 1240, std::nullopt, 0.0f},
    };
    for (const Case& c : cases) {
        const auto s = sample_tornado(profile, r, world, c.tick, 0.0f);
        ASSERT_EQ(s.has_value(), c.base_cell.has_value()) << c.name;
        if (!s) continue;
        EXPECT_EQ(s->base.cell, *c.base_cell) << c.name;
        EXPECT_EQ(s->base.offset, (world::Offset3{0.5f, 0.0f, 0.5f})) << c.name;
        // The strength also pulses with age, so the envelope is checked as a factor on the pulse
        // at the sample's own age.
        const float full = tornado_strength(profile, r.seed, s->age_seconds);
        EXPECT_NEAR(s->strength, c.envelope * full, 1e-6f) << c.name;
        EXPECT_FLOAT_EQ(s->height, 56.0f) << c.name;
        // The floor is the bottom row of the world, not the ground at y = 4.
        EXPECT_EQ(s->floor_y, 0);
        EXPECT_EQ(s->id, 3u);
    }
    EXPECT_FALSE(sample_tornado(profile, r, world, 1030, std::nanf("")));
}

TEST_F(TornadoTest, EarlyEnd) {
    TornadoRecord late = track();
    late.end_tick = 1300;  // after the natural end: ignored
    EXPECT_EQ(sample_tornado(profile, late, world, 1210, 0.0f), sample_tornado(profile, track(), world, 1210, 0.0f));
    TornadoRecord early = track();
    early.end_tick = 1030;  // during growth: decay from there with growth frozen
    const auto s = sample_tornado(profile, early, world, 1060, 0.0f);
    ASSERT_TRUE(s);
    // Growth stopped at 0.5 and 30 of the 60 decay ticks have passed: 0.5 * 0.5 = 0.25.
    EXPECT_NEAR(s->strength, 0.25f * tornado_strength(profile, early.seed, s->age_seconds), 1e-6f);
    EXPECT_FALSE(sample_tornado(profile, early, world, 1090, 0.0f));
}

TEST_F(TornadoTest, GroundUnderTheFunnel) {
    // A step one cell high on the -x side; the funnel stands on a column
    // corner, so its foot lies half way.
    weather_test::fill(world, {-1, 4, -1}, {0, 5, 1});
    TornadoRecord r = track();
    // Offset zero is the corner shared by columns x -1 and 0, z -1 and 0. Two of them top out at 5
    // and two at 4, so the foot stands at 4.5.
    r.start = at({0, 4, 0});
    r.target = at({0, 4, 9});
    const auto s = sample_tornado(profile, r, world, 1030, 0.0f);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->base.cell, (world::Cell3{0, 4, 0}));
    EXPECT_EQ(s->base.offset, (world::Offset3{0.0f, 0.5f, 0.0f}));

    // Centred on a cell, the funnel stands on that column alone.
    weather_test::fill(world, {1, 4, 0}, {2, 7, 1});
    const auto centred = sample_tornado(profile, track(), world, 1030, 0.0f);
    ASSERT_TRUE(centred);
    EXPECT_EQ(centred->base, at({0, 4, 0}, {0.5f, 0.0f, 0.5f}));

    // A column with no solid voxel: the lowest row.
    world::World empty = weather_test::open_world(32, 64, 0);
    const auto e = sample_tornado(profile, track(), empty, 1030, 0.0f);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->base.cell[1], 0);
    // A point far outside the map is clamped to the nearest edge column, here x = 31 and z = -32.
    EXPECT_EQ(*tornado_ground_point(1000, -1000, empty), at({31, 0, -32}));

    // Terrain that is not loaded yet.
    auto unknown = world::World::create_uncovered({{-32, 0, -32}, {32, 64, 32}});
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(sample_tornado(profile, track(), *unknown, 1030, 0.0f));
    EXPECT_FALSE(tornado_ground_point(0, 0, *unknown));
}

// Off the column centres the foot blends the four nearest columns' ground:
// at offsets (0.75, 0.25) the columns are x 0..1 and z -1..0 with weights
// 0.25 along x and 0.75 along z. Ground tops 4, 6, 5 and 8 lie 0, 2, 1 and
// 4 above the first: 0.25 * (0.75 * 0 + 0.25 * 2) + 0.75 * (0.75 * 1 +
// 0.25 * 4) = 1.4375. The age is in seconds: 30.5 ticks are 30.5 / 60 s.
TEST_F(TornadoTest, TheFootBlendsTheFourNearestColumns) {
    weather_test::fill(world, {1, 4, -1}, {2, 6, 0});  // (1, -1): top 6
    weather_test::fill(world, {0, 4, 0}, {1, 5, 1});   // (0, 0): top 5
    weather_test::fill(world, {1, 4, 0}, {2, 8, 1});   // (1, 0): top 8
    TornadoRecord r = track();
    r.start = at({0, 4, 0}, {0.75f, 0.0f, 0.25f});
    r.target = at({0, 4, 9}, {0.75f, 0.0f, 0.25f});
    const auto s = sample_tornado(profile, r, world, 1030, 0.5f);
    ASSERT_TRUE(s);
    // 4 + 1.4375 = 5.4375 splits into row 5 and offset 0.4375. Weights and heights are exact
    // binary fractions, so the offset can be compared for equality.
    EXPECT_EQ(s->base.cell, (world::Cell3{0, 5, 0}));
    EXPECT_EQ(s->base.offset, (world::Offset3{0.75f, 0.4375f, 0.25f}));
    EXPECT_FLOAT_EQ(s->age_seconds, 30.5f / 60.0f);
}

TEST_F(TornadoTest, Influence) {
    const auto s = sample_tornado(profile, track(), world, 1120, 0.0f);
    ASSERT_TRUE(s);
    // On the axis only the updraft acts.
    const auto axis = tornado_influence(*s, at({5, 6, 0}, {0.5f, 0.0f, 0.5f}));
    // The exact zeros hold because the queried point lies on the funnel's axis, where swirl and
    // inflow vanish.
    EXPECT_EQ(axis[0], 0.0f);
    EXPECT_EQ(axis[2], 0.0f);
    EXPECT_NEAR(axis[1], s->strength * 10.0f, 1e-5f);
    // Beside it the wind swirls anticlockwise seen from above and flows in.
    const auto side = tornado_influence(*s, at({7, 6, 0}, {0.5f, 0.0f, 0.5f}));
    // The point is 2 cells to the +x side, so inflow pulls toward -x and the swirl pushes toward
    // +z.
    EXPECT_LT(side[0], 0.0f);
    EXPECT_GT(side[2], 0.0f);
    EXPECT_GT(side[1], 0.0f);
    // Outside the radius, above the supercell and below the world: nothing.
    const std::array<float, 3> zero{};
    // The axis is at x = 5.5 and this point at 16.5, 11 cells away.
    EXPECT_EQ(tornado_influence(*s, at({16, 6, 0}, {0.5f, 0.0f, 0.5f})), zero);
    EXPECT_EQ(tornado_influence(*s, at({5, 81, 0}, {0.5f, 0.0f, 0.5f})), zero);
    EXPECT_EQ(tornado_influence(*s, at({5, -1, 0}, {0.5f, 0.5f, 0.5f})), zero);
}

// The hash and the easing written out once more, apart from the library's.
double unit_of(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    // Keeping the top 24 bits gives a value in [0, 1) that a float can hold exactly.
    return static_cast<double>(x >> 8) / 16777216.0;
}
double ease(double x) {
    // Callers pass values outside [0, 1]: below the funnel's top (h - 40) / 20 is negative and
    // must ease to 0, which means no fade.
    x = std::clamp(x, 0.0, 1.0);
    return (3.0 - 2.0 * x) * x * x;
}

TEST(TornadoInfluence, MatchesTheFunnelFormulaAtEveryHeight) {
    // A tilted, swaying, tapering funnel 40 cells high standing at (0.5, 4, 0.5).
    TornadoSample t;
    t.base = at({0, 4, 0}, {0.5f, 0.0f, 0.5f});
    t.floor_y = 0;
    t.tilt_offset = {3.0f, -2.0f};
    t.strength = 2.0f;
    t.age_seconds = 7.5f;
    t.core_radius = 2.0f;
    t.radius = 12.0f;
    t.height = 40.0f;
    t.supercell_height = 20.0f;
    t.top_radius = 6.0f;
    t.taper = 2.5f;
    t.sway = 1.5f;
    t.tangential = 30.0f;
    t.inflow = 10.0f;
    t.updraft = 8.0f;
    t.seed = 77;
    const double pi = 3.141592653589793;
    const double u = 2.0 * pi * unit_of(77 + 771);
    struct Point {
        double x, h, z;  // relative to the base
    };
    int inside = 0;
    for (const Point pt : {Point{1.5, 0.5, 0.0}, Point{-2.0, 6.0, 3.0}, Point{4.0, 10.0, -1.0}, Point{0.0, 20.0, 5.0},
                           Point{6.0, 25.0, -4.0}, Point{3.5, 34.0, -2.5}, Point{2.0, 45.0, 1.0},
                           Point{-6.0, 15.0, 2.0}}) {
        const auto where = t.base.translate({pt.x, pt.h, pt.z});
        ASSERT_TRUE(where);
        const auto v = tornado_influence(t, *where);
        const double w = std::clamp(pt.h / 40.0, 0.0, 1.0);
        // The sway is zero at the foot and at the top and widest half way up, so the foot stays on
        // the base.
        const double a = std::sin(pi * w) * 1.5;
        const double cx = w * 3.0 + a * std::sin(3.0 * w + 0.23 * 7.5 + u);
        const double cz = w * -2.0 + a * std::cos(4.0 * w + 0.17 * 7.5 + u);
        const double qx = pt.x - cx, qz = pt.z - cz;
        const double j = std::hypot(qx, qz);
        std::array<double, 3> want{0.0, 0.0, 0.0};
        if (j < 12.0) {
            ++inside;
            // The core widens from 2 cells at the foot to 6 at the top. At h = 20, w and its
            // easing are 0.5, so m = 2 + 4 * 0.5^2.5, about 2.71.
            const double m = 2.0 + (6.0 - 2.0) * std::pow(ease(w), 2.5);
            // The swirl peaks at 1 where j equals the core radius and falls off on both sides.
            const double q = j / m, r = q * q + 1.0, swirl = 2.0 * q / r;
            const double nx = qx / j, nz = qz / j;
            // One fade runs over the 20 cells above the funnel's top, the other from the core's
            // edge to the outer radius. At h = 45 the first is 1 - ease(0.25) = 0.84375.
            const double big_v = 2.0 * (1.0 - ease((pt.h - 40.0) / 20.0)) * (1.0 - ease((j - m) / (12.0 - m)));
            const double in = 10.0 * swirl * (1.0 - w);
            want = {big_v * (-30.0 * swirl * nz - in * nx), big_v * 8.0 / r, big_v * (30.0 * swirl * nx - in * nz)};
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(v[i], want[i], 1e-4 * (1.0 + std::fabs(want[i])))
                << pt.x << " " << pt.h << " " << pt.z << " " << i;
    }
    // Points outside the radius are compared with zero, so without this count the test could pass
    // without exercising the formula.
    EXPECT_GE(inside, 6);
}

TEST(TornadoStrength, PulsesBetweenTheProfileBoundsFromTheSeed) {
    defs::TornadoProfile profile = tornado_profile();
    profile.strength = {2.0f, 6.0f};
    profile.pulse_seconds = 7.0f;
    const double two_pi = 6.283185307179586;
    // The last seed wraps in 32 bits: 0xFFFFFE00 + 977 becomes 465, and the library has to wrap in
    // the same way.
    for (const std::uint32_t seed : {0u, 77u, 0xFFFFFE00u}) {
        for (const float age : {0.0f, 1.25f, 3.5f, 11.0f}) {
            const double pulse = 0.5 * std::sin(two_pi * age / 7.0 + two_pi * unit_of(seed + 401u)) + 0.5;
            // The weights add up to 1 and both parts lie in [0, 1], which keeps the strength
            // between 2 and 6.
            const double w = 0.35 * pulse + 0.65 * unit_of(seed + 977u);
            EXPECT_NEAR(tornado_strength(profile, seed, age), 2.0 + w * 4.0, 2e-5) << seed << " " << age;
        }
    }
}

TEST_F(TornadoTest, ProfileByIndex) {
    defs::Weather w;
    w.tornadoes["a"] = profile;
    TornadoRecord r = track();
    EXPECT_EQ(sample_tornado_by_profile(w, world, 1100, 0.25f, r), sample_tornado(profile, r, world, 1100, 0.25f));
    // There is one profile, so index 1 is past the end and gives no sample.
    r.profile = 1;
    EXPECT_FALSE(sample_tornado_by_profile(w, world, 1100, 0.25f, r));
}

}  // namespace
}  // namespace tovek::sim::tornado_sample_test
