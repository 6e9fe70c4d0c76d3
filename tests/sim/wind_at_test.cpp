#include <gtest/gtest.h>

#include "sim/wave_regional.hpp"
#include "sim/weather_sample.hpp"
#include "sim/wind_at.hpp"
#include "weather_test_support.hpp"

namespace tovek::sim {
namespace {

using weather_test::at;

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
    const world::Position near = at({2, 6, 1}, {0.5f, 0.0f, 0.5f});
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
    const auto w = wind_at(&weather, std::nullopt, list, world, 100, near);
    EXPECT_EQ(w[0], one[0] + one[0]);
    EXPECT_EQ(w[1], one[1] + one[1]);
    EXPECT_NE(w[2], 0.0f);
    // A tornado whose profile does not exist adds nothing.
    TornadoRecord stray = tornado();
    stray.profile = 4;
    const TornadoRecord strays[] = {stray};
    EXPECT_EQ(wind_at(&weather, std::nullopt, strays, world, 100, near), (std::array<float, 3>{}));
}

TEST_F(WindAtTest, RegionalContrast) {
    const auto sample = sample_weather_state(weather, state, 100, 0.0f, world.bounds);
    ASSERT_TRUE(sample);
    EXPECT_EQ(wind_at(&weather, state, {}, world, 100, near), sample->wind);
    weather.regional = defs::Regional{40.0f, 0.5f, 0.0f};
    EXPECT_EQ(wind_at(&weather, state, {}, world, 100, near), sample->wind);
    weather.regional->wind_contrast = 1.0f;
    const auto with_regional = sample_weather_state(weather, state, 100, 0.0f, world.bounds);
    const auto r = regional_wave({with_regional->regional, with_regional->seed, with_regional->cloud_span}, near,
                                 world.bounds, with_regional->cloud_offset);
    ASSERT_TRUE(r);
    const auto w = wind_at(&weather, state, {}, world, 100, near);
    EXPECT_FLOAT_EQ(w[2], sample->wind[2] * *r);
    EXPECT_EQ(w, regional_wind_at(*with_regional, near, world.bounds));
    // Deterministic: the same call gives the same bits.
    EXPECT_EQ(w, wind_at(&weather, state, {}, world, 100, near));
}

}  // namespace
}  // namespace tovek::sim
