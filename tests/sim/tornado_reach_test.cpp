// The wind summed over only the tornadoes within reach against the wind
// summed over every one, bit for bit, over seeded layouts of tornadoes of
// many sizes, tilts and sways, points at every distance from them (at and
// past their edges, below and above their cells, on negative cells), and a
// weather wind of -0 that only a tornado beyond reach turns into +0.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "defs/weather_index.hpp"
#include "sim/tornado_reach.hpp"
#include "sim/tornado_sample.hpp"
#include "sim/weather_hash.hpp"
#include "sim/weather_sample.hpp"
#include "sim/wind_at.hpp"
#include "weather_test_support.hpp"

namespace tovek::sim {
namespace {

using weather_test::at;
using Wind = std::array<float, 3>;

// The wind as the definition gives it: the weather's, then every live
// tornado's influence added in record order.
Wind summed(const defs::IndexedWeather& weather, const std::optional<WeatherState>& state,
            std::span<const TornadoRecord> tornadoes, const world::World& world, std::uint32_t tick,
            const world::Position& p) {
    Wind w{};
    if (state) {
        if (const auto sample = sample_weather_state(weather, *state, tick, 0.0f, world.bounds))
            w = regional_wind_at(*sample, p, world.bounds);
    }
    for (const TornadoRecord& r : tornadoes) {
        if (const auto t = sample_tornado_by_profile(weather, world, tick, 0.0f, r)) {
            const auto v = tornado_influence(*t, p);
            for (int i = 0; i < 3; ++i) w[i] += v[i];
        }
    }
    return w;
}

std::array<std::uint32_t, 3> bits(const Wind& w) {
    return {std::bit_cast<std::uint32_t>(w[0]), std::bit_cast<std::uint32_t>(w[1]), std::bit_cast<std::uint32_t>(w[2])};
}

bool has_negative_zero(const Wind& w) {
    for (float c : w)
        if (c == 0.0f && std::signbit(c)) return true;
    return false;
}

struct Layout {
    defs::Weather weather = weather_test::two_profiles();
    std::vector<TornadoRecord> tornadoes;
    std::vector<world::Position> points;
};

// Profiles from a fraction of a cell to wider than the world, tilted and
// swaying up to what a valid profile may; tornadoes anywhere on the world,
// some not yet born, some decayed, some of a profile that does not exist;
// points all round each funnel out to past its reach.
Layout layout(std::uint32_t seed) {
    std::mt19937 random(seed);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    const auto integer = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
    };
    Layout out;
    // A weather wind of -0 along x and z: far from every funnel, the sum
    // stays -0 only while no live tornado has added its {}.
    out.weather.profiles["storm"].values.wind = {-0.0f, -0.0f};
    const float radii[] = {0.6f, 1.5f, 3.0f, 7.0f, 13.0f, 40.0f};
    std::vector<float> reach;
    for (std::size_t i = 0; i < std::size(radii); ++i) {
        defs::TornadoProfile p = weather_test::tornado_profile();
        p.radius = radii[i];
        p.core_radius = radii[i] / 5;
        p.top_radius = radii[i] / 3;
        p.tilt = static_cast<float>(uniform(0.0, 1.0)) * p.radius;
        p.sway = static_cast<float>(uniform(0.0, 1.0)) * (p.radius - p.top_radius);
        p.ceiling = static_cast<float>(uniform(8.0, 60.0));
        // One funnel only lifts: its x and z are signed zeros, so a sum
        // along x and z shows every +0 a tornado beyond reach adds first.
        if (i == 2) p.tangential = p.inflow = 0.0f;
        out.weather.tornadoes["funnel." + std::to_string(i)] = p;
        reach.push_back(p.radius + p.tilt + p.sway);
    }
    for (std::uint32_t i = 0; i < 70; ++i) {
        TornadoRecord r;
        r.id = i + 1;
        r.profile = static_cast<std::uint16_t>(integer(0, static_cast<std::int64_t>(std::size(radii))));
        r.start = at({integer(-30, 29), 4, integer(-30, 29)},
                     {static_cast<float>(uniform(0, 1)), 0.0f, static_cast<float>(uniform(0, 1))});
        r.target = r.start;
        r.target.cell[0] += integer(-6, 6);
        r.target.cell[2] += integer(-6, 6);
        r.travel_ticks = static_cast<std::uint32_t>(integer(30, 200));
        r.birth_tick = static_cast<std::uint32_t>(integer(0, 420));
        if (integer(0, 4) == 0) r.end_tick = r.birth_tick + static_cast<std::uint32_t>(integer(1, 90));
        r.seed = static_cast<std::uint32_t>(random());
        out.tornadoes.push_back(r);
        const float around = r.profile < reach.size() ? reach[r.profile] + 5.0f : 8.0f;
        for (int k = 0; k < 24; ++k) {
            world::Position p = r.start;
            p.cell[0] += static_cast<std::int64_t>(std::floor(uniform(-around, around)));
            p.cell[1] = integer(0, 70);
            p.cell[2] += static_cast<std::int64_t>(std::floor(uniform(-around, around)));
            p.offset = {static_cast<float>(uniform(0, 1)), static_cast<float>(uniform(0, 1)),
                        static_cast<float>(uniform(0, 1))};
            out.points.push_back(p);
        }
    }
    for (std::int64_t x = -60; x < 60; x += 7)
        for (std::int64_t z = -60; z < 60; z += 9) out.points.push_back(at({x, 6, z}, {0.25f, 0.5f, 0.75f}));
    return out;
}

TEST(TornadoReach, WindWithinReachIsTheSumOverEveryTornado) {
    const world::World world = weather_test::open_world(32, 64, 4);
    WeatherState calm_to_storm;
    calm_to_storm.from = 0;
    calm_to_storm.to = 1;
    calm_to_storm.duration = 0;
    WeatherState calm;
    calm.from = 0;
    calm.to = 0;
    std::size_t blowing = 0, negative_zero = 0, turned_positive = 0;
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        const Layout l = layout(seed);
        const defs::IndexedWeather weather(l.weather);
        for (const std::optional<WeatherState>& state :
             {std::optional<WeatherState>(calm_to_storm), std::optional<WeatherState>(calm), std::optional<WeatherState>()}) {
            // At tick 0 no tornado is live yet (each is born with no strength).
            for (const std::uint32_t tick : {0u, 100u, 310u, 480u}) {
                const TickWind prepared = tick_wind(&weather, state, l.tornadoes, world, tick);
                TickWinds winds(&weather, state, l.tornadoes, world);
                for (const world::Position& p : l.points) {
                    const Wind expected = summed(weather, state, l.tornadoes, world, tick, p);
                    const auto where = ::testing::Message() << "seed " << seed << " tick " << tick << " at "
                                                            << world::to_string(p);
                    EXPECT_EQ(bits(wind_at(&weather, state, l.tornadoes, world, tick, p)), bits(expected)) << where;
                    EXPECT_EQ(bits(wind_at(prepared, p)), bits(expected)) << where;
                    EXPECT_EQ(bits(winds.at(tick, p)), bits(expected)) << where;
                    blowing += expected[1] != 0.0f ? 1 : 0;
                    if (state && state->to == 1) {
                        negative_zero += has_negative_zero(expected) ? 1 : 0;
                        turned_positive += expected[0] == 0.0f && !std::signbit(expected[0]) ? 1 : 0;
                    }
                }
            }
        }
    }
    // The layouts meet every case: wind blowing, a -0 kept where no tornado
    // is live and turned +0 where every live one is beyond reach.
    EXPECT_GT(blowing, 1000u);
    EXPECT_GT(negative_zero, 100u);
    EXPECT_GT(turned_positive, 100u);
}

// A live tornado beyond reach listed before one that adds signed zeros: the
// {} it adds turns the weather's -0 into +0 before the next one adds its -0.
TEST(TornadoReach, AZeroFromBeyondReachComesBeforeTheNextTornado) {
    const world::World world = weather_test::open_world(32, 64, 4);
    defs::Weather w = weather_test::two_profiles();
    w.profiles["storm"].values.wind = {-0.0f, -0.0f};
    defs::TornadoProfile lifting = weather_test::tornado_profile();
    lifting.radius = 3.0f;
    lifting.core_radius = 0.5f;
    lifting.top_radius = 1.0f;
    lifting.tangential = lifting.inflow = 0.0f;
    w.tornadoes["lift"] = lifting;
    const defs::IndexedWeather weather(w);
    WeatherState state;
    state.from = 0;
    state.to = 1;
    TornadoRecord far;
    far.id = 1;
    far.start = at({-25, 4, -25}, {0.5f, 0.0f, 0.5f});
    far.target = far.start;
    far.travel_ticks = 60;
    TornadoRecord near = far;
    near.id = 2;
    near.start = at({20, 4, 20}, {0.5f, 0.0f, 0.5f});
    near.target = near.start;
    const TornadoRecord list[] = {far, near};
    const std::uint32_t tick = 90;  // both grown, neither decaying
    const TickWind prepared = tick_wind(&weather, state, list, world, tick);
    ASSERT_EQ(prepared.tornadoes.size(), 2u);
    std::size_t signed_zeros = 0;
    for (std::int64_t dx = -2; dx <= 2; ++dx) {
        for (std::int64_t dz = -2; dz <= 2; ++dz) {
            const auto p = at({20 + dx, 6, 20 + dz}, {0.75f, 0.5f, 0.75f});
            const Wind expected = summed(weather, state, list, world, tick, p);
            signed_zeros += has_negative_zero(summed(weather, state, std::span(list).subspan(1), world, tick, p)) ? 1 : 0;
            EXPECT_EQ(bits(wind_at(prepared, p)), bits(expected)) << world::to_string(p);
            EXPECT_EQ(bits(wind_at(&weather, state, list, world, tick, p)), bits(expected)) << world::to_string(p);
        }
    }
    EXPECT_GT(signed_zeros, 0u);
}

// The sway moves the axis along x and z at once: with both its swings at
// their peak the funnel blows up to radius + sqrt(2) * sway from its foot
// along a diagonal, further than radius + sway.
TEST(TornadoReach, ASwayAlongBothAxesIsWithinReach) {
    TornadoSample t;
    t.base = at({0, 10, 0}, {0.5f, 0.0f, 0.5f});
    t.floor_y = 0;
    t.strength = 1.0f;
    t.core_radius = 0.2f;
    t.radius = 1.0f;
    t.top_radius = 0.3f;
    t.taper = 1.0f;
    t.height = 20.0f;
    t.supercell_height = 10.0f;
    t.sway = 0.7f;
    t.tangential = 5.0f;
    t.inflow = 1.0f;
    t.updraft = 2.0f;
    // Half way up (sin(pi w) = 1), an age and a phase u that put
    // 3w + 0.23 age + u at pi / 2 and 4w + 0.17 age + u at 0 (mod 2 pi).
    t.age_seconds = 34.51f;
    float best = 1.0f;
    for (std::uint32_t seed = 0; seed < 200000; ++seed) {
        const float miss = std::fabs(hash_unit(seed + 771u) - 0.74788f);
        if (miss < best) best = miss, t.seed = seed;
    }
    TickWind wind;
    wind.configured = true;
    wind.tornadoes = {t};
    wind.reach = TornadoReachIndex(wind.tornadoes);
    std::size_t past_radius_and_sway = 0;
    for (int step = 0; step < 400; ++step) {
        const double d = 1.0 + 0.7 * (0.9 + 0.6 * step / 400.0);  // from radius + 0.9 sway to + 1.5 sway
        const double along = 0.5 + d / std::sqrt(2.0);
        world::Position p = at({0, 20, 0}, {0.5f, 0.0f, 0.5f});
        const auto moved = p.translate({along - 0.5, 0.0, along - 0.5});
        ASSERT_TRUE(moved);
        const Wind direct = tornado_influence(t, *moved);
        if (d > 1.7 && direct != Wind{}) ++past_radius_and_sway;
        EXPECT_EQ(bits(wind_at(wind, *moved)), bits(direct)) << d;
    }
    EXPECT_GT(past_radius_and_sway, 0u);

    // Feet and points too far apart for doubles to measure from one origin.
    TornadoSample far_away = t;
    // x sits just below a midpoint between doubles 1,024 cells apart.
    far_away.base.cell = {(std::int64_t{1} << 62) + 1535, 10, -(std::int64_t{1} << 61) - 777};
    far_away.radius = 3.0f;
    wind.tornadoes = {t, far_away};
    wind.reach = TornadoReachIndex(wind.tornadoes);
    std::size_t blowing = 0;
    for (std::int64_t dx = -3; dx <= 3; ++dx) {
        for (std::int64_t dz = -3; dz <= 3; ++dz) {
            const auto p = at({far_away.base.cell[0] + dx, 20, far_away.base.cell[2] + dz}, {0.5f, 0.0f, 0.5f});
            Wind direct = tornado_influence(t, p);
            const Wind second = tornado_influence(far_away, p);
            for (int i = 0; i < 3; ++i) direct[i] += second[i];
            blowing += second != Wind{} ? 1 : 0;
            EXPECT_EQ(bits(wind_at(wind, p)), bits(direct)) << world::to_string(p);
        }
    }
    EXPECT_GT(blowing, 0u);
}

// Points the reach test cannot place (an offset outside [0, 1) or NaN) and
// tornadoes whose reach cannot be bounded still sum every tornado.
TEST(TornadoReach, UnplaceablePointsAndUnboundedTornadoesSumEverything) {
    const world::World world = weather_test::open_world(32, 64, 4);
    Layout l = layout(9);
    l.weather.tornadoes["funnel.0"].radius = std::numeric_limits<float>::infinity();
    l.weather.tornadoes["funnel.1"].sway = std::numeric_limits<float>::quiet_NaN();
    const defs::IndexedWeather weather(l.weather);
    std::vector<world::Position> points(l.points.begin(), l.points.begin() + 400);
    world::Position odd = at({3, 6, -2}, {0.5f, 0.5f, 0.5f});
    for (const float o : {std::numeric_limits<float>::quiet_NaN(), 1.0f, -0.25f, 7.5f}) {
        for (int axis = 0; axis < 3; ++axis) {
            world::Position p = odd;
            p.offset[static_cast<std::size_t>(axis)] = o;
            points.push_back(p);
        }
    }
    const std::optional<WeatherState> none;
    for (const std::uint32_t tick : {100u, 310u}) {
        const TickWind prepared = tick_wind(&weather, none, l.tornadoes, world, tick);
        for (const world::Position& p : points) {
            const Wind expected = summed(weather, none, l.tornadoes, world, tick, p);
            EXPECT_EQ(bits(wind_at(&weather, none, l.tornadoes, world, tick, p)), bits(expected)) << world::to_string(p);
            EXPECT_EQ(bits(wind_at(prepared, p)), bits(expected)) << world::to_string(p);
        }
    }
}

TEST(TornadoReach, ReachCoversRadiusTiltAndSwayAndRefusesWhatItCannotBound) {
    struct Case {
        float radius, tilt, sway;
        std::optional<std::int64_t> reach;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1.5f, 0.1875f, 0.1875f, 4},  // ceil(1.875 widened) + 2
        {10.0f, 0.0f, 0.0f, 13},      // 10 widened is past 10
        {65791.0f, 65791.0f, 65791.0f, 197424},
        {-1.0f, 0.0f, 0.0f, std::nullopt},
        {inf, 0.0f, 0.0f, std::nullopt},
        {1.0f, nan, 0.0f, std::nullopt},
        {1.0f, 0.0f, 2e12f, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(tornado_reach_cells(c.radius, c.tilt, c.sway), c.reach) << c.radius;
    const world::Cell3 foot{-5, 0, 100};
    EXPECT_FALSE(beyond_reach(foot, 4, at({-9, 80, 104}, {0.5f, 0.5f, 0.5f})));
    EXPECT_TRUE(beyond_reach(foot, 4, at({-10, 0, 100}, {0.5f, 0.5f, 0.5f})));
    EXPECT_TRUE(beyond_reach(foot, 4, at({-5, 0, 105}, {0.5f, 0.5f, 0.5f})));
    // Differences beyond 64 bits do not wrap.
    const world::Cell3 far{std::numeric_limits<std::int64_t>::max(), 0, 0};
    EXPECT_TRUE(beyond_reach(far, 4, at({std::numeric_limits<std::int64_t>::min(), 0, 0}, {0.0f, 0.0f, 0.0f})));
}

}  // namespace
}  // namespace tovek::sim
