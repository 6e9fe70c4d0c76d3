/*
 * Checks the wind felt at a position, built from the weather's own wind, a regional wave that
 * scales it, and the push of tornadoes. The fixture holds an open world, two weather profiles and
 * one tornado profile. Tests change the weather, number it again, and compare wind_at with the
 * lower-level sampling functions or with a wind prepared once per tick.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/wave_regional.hpp"
#include "sim/weather_sample.hpp"
#include "sim/wind_at.hpp"
#include "weather_test_support.hpp"

namespace tovek::sim {
namespace {

using weather_test::at;

// Travels along x from cell 0 to cell 10 in 120 ticks, so tick 100, used by most tests, falls
// before the journey ends.
TornadoRecord tornado() {
    TornadoRecord r;
    r.start = at({0, 4, 0}, {0.5f, 0.0f, 0.5f});
    r.target = at({10, 4, 0}, {0.5f, 0.0f, 0.5f});
    r.birth_tick = 0;
    r.travel_ticks = 120;
    r.seed = 5;
    return r;
}

class WindAtTest : public ::testing::Test {
protected:
    world::World world = weather_test::open_world(32, 64, 4);
    defs::Weather weather = weather_test::two_profiles();
    WeatherState state;
    // Two cells above the solid floor, whose top is at y = 4, and one cell in z off the tornado's
    // track.
    const world::Position near = at({2, 6, 1}, {0.5f, 0.0f, 0.5f});
    // The weather as it stands now, with its profiles numbered.
    const defs::IndexedWeather* numbered() { return &numbered_.emplace(weather); }
    std::optional<defs::IndexedWeather> numbered_;
    WindAtTest() {
        weather.tornadoes["funnel"] = weather_test::tornado_profile();
        state.from = 0;
        state.to = 1;
        state.duration = 0;
    }
};

TEST_F(WindAtTest, WithoutConfigurationThereIsNoWind) {
    const TornadoRecord list[] = {tornado()};
    EXPECT_EQ(wind_at(nullptr, state, list, world, 100, near), (std::array<float, 3>{}));
}

TEST_F(WindAtTest, TornadoOnlyWithoutState) {
    const TornadoRecord list[] = {tornado(), tornado()};
    const auto sample = sample_tornado_by_profile(weather, world, 100, 0.0f, list[0]);
    ASSERT_TRUE(sample);
    const auto one = tornado_influence(*sample, near);
    const auto w = wind_at(numbered(), std::nullopt, list, world, 100, near);
    // Exact equality holds because adding a float to itself only doubles it, with no rounding.
    EXPECT_EQ(w[0], one[0] + one[0]);
    EXPECT_EQ(w[1], one[1] + one[1]);
    EXPECT_NE(w[2], 0.0f);
    // A tornado whose profile does not exist adds nothing.
    TornadoRecord stray = tornado();
    // Only "funnel" is registered, so index 4 names no profile.
    stray.profile = 4;
    const TornadoRecord strays[] = {stray};
    EXPECT_EQ(wind_at(numbered(), std::nullopt, strays, world, 100, near), (std::array<float, 3>{}));
}

TEST_F(WindAtTest, RegionalContrast) {
    const auto sample = sample_weather_state(weather, state, 100, 0.0f, world.bounds);
    ASSERT_TRUE(sample);
    EXPECT_EQ(wind_at(numbered(), state, {}, world, 100, near), sample->wind);
    // With a contrast of 0 the factor 1 - (1 - r) * 0 is 1, so the wind must match exactly
    // whatever the wave gives.
    weather.regional = defs::Regional{40.0f, 0.5f, 0.0f};
    EXPECT_EQ(wind_at(numbered(), state, {}, world, 100, near), sample->wind);
    // With a contrast of 1 the factor becomes r itself, which is why the wind below is compared
    // with the sample's wind times the wave.
    weather.regional->wind_contrast = 1.0f;
    const auto with_regional = sample_weather_state(weather, state, 100, 0.0f, world.bounds);
    const auto r = regional_wave({with_regional->regional, with_regional->seed, with_regional->cloud_span}, near,
                                 world.bounds, with_regional->cloud_offset);
    ASSERT_TRUE(r);
    const auto w = wind_at(numbered(), state, {}, world, 100, near);
    EXPECT_FLOAT_EQ(w[2], sample->wind[2] * *r);
    EXPECT_EQ(w, regional_wind_at(*with_regional, near, world.bounds));
    // Deterministic: the same call gives the same bits.
    EXPECT_EQ(w, wind_at(numbered(), state, {}, world, 100, near));
    // A wave that cannot be placed (no width to tile) leaves the wind as
    // the weather blows it, not calm.
    world::WorldBounds flat = world.bounds;
    flat.max[0] = flat.min[0];
    WeatherSample unplaced = *with_regional;
    unplaced.cloud_span = 0.0f;
    // Confirms that the wave really has no value here; otherwise the next check would not reach
    // the fallback.
    ASSERT_FALSE(regional_wave({unplaced.regional, unplaced.seed, 0.0f}, near, flat, unplaced.cloud_offset));
    EXPECT_EQ(regional_wind_at(unplaced, near, flat), unplaced.wind);
}

TEST_F(WindAtTest, OnePreparedTickGivesTheSameBits) {
    weather.regional = defs::Regional{40.0f, 0.5f, 0.6f};
    // The shared profiles have no gust, so one is set to bring gusts into the comparison.
    weather.profiles["storm"].values.gust = 0.4f;
    std::vector<TornadoRecord> list;
    for (int i = 0; i < 6; ++i) {
        TornadoRecord r = tornado();
        // Parallel tracks at z = -20, -13, -6, 1, 8 and 15; the last has a profile index with no
        // entry.
        r.start.cell[2] = -20 + 7 * i;
        r.target.cell[2] = r.start.cell[2];
        r.seed = static_cast<std::uint32_t>(i * 31);
        r.profile = static_cast<std::uint16_t>(i == 5 ? 9 : 0);
        list.push_back(r);
    }
    for (const std::optional<WeatherState>& s : {std::optional<WeatherState>(state), std::optional<WeatherState>()}) {
        // Covers birth, two ticks during the 120 travel ticks, and two after them.
        for (std::uint32_t tick : {0u, 30u, 100u, 170u, 400u}) {
            const TickWind prepared = tick_wind(numbered(), s, list, world, tick);
            for (std::int64_t x = -30; x < 30; x += 3) {
                for (std::int64_t z = -30; z < 30; z += 4) {
                    const auto p = at({x, 6, z}, {0.3f, 0.1f, 0.8f});
                    const auto direct = wind_at(numbered(), s, list, world, tick, p);
                    const auto cached = wind_at(prepared, p);
                    // Comparing bytes is stricter than ==, which would accept 0.0 for -0.0.
                    EXPECT_EQ(std::memcmp(direct.data(), cached.data(), sizeof direct), 0) << x << " " << z << " " << tick;
                }
            }
        }
    }
    EXPECT_EQ(wind_at(tick_wind(nullptr, state, list, world, 100), near), (std::array<float, 3>{}));
}

// The regional factor 1 - (1 - r) * wind_contrast scales all three
// components of the sample's wind, a rising one included.
TEST_F(WindAtTest, RegionalFactorScalesEveryComponent) {
    weather.regional = defs::Regional{40.0f, 0.5f, 0.5f};
    auto sample = sample_weather_state(weather, state, 100, 0.0f, world.bounds);
    ASSERT_TRUE(sample);
    ASSERT_TRUE(sample->regional_present);
    // Three different nonzero values, one negative, so a component that is skipped, swapped or
    // loses its sign shows up.
    sample->wind = {3.0f, -2.0f, 5.0f};
    const auto r = regional_wave({sample->regional, sample->seed, sample->cloud_span}, near, world.bounds,
                                 sample->cloud_offset);
    ASSERT_TRUE(r);
    ASSERT_LT(*r, 0.95f);  // the factor is well away from 1 here
    // The 0.5 is the contrast set above. For r = 0.5 the factor is 0.75, giving 2.25, -1.5 and
    // 3.75.
    const double factor = 1.0 - (1.0 - static_cast<double>(*r)) * 0.5;
    const auto w = regional_wind_at(*sample, near, world.bounds);
    EXPECT_NEAR(w[0], 3.0 * factor, 1e-5);
    EXPECT_NEAR(w[1], -2.0 * factor, 1e-5);
    EXPECT_NEAR(w[2], 5.0 * factor, 1e-5);
}

}  // namespace
}  // namespace tovek::sim
