#pragma once
// Worlds and weather configurations for the weather, smoke and tornado tests.

#include <gtest/gtest.h>

#include <string>

#include "defs/weather.hpp"
#include "sim_test_support.hpp"
#include "world/world.hpp"

namespace tovek::sim::weather_test {

// The same cells, blocks and water as the other simulation tests.
using test::at;
using test::fill;
using test::kSolid;
using test::put_water;

// Cells x, z in [-half, half), y in [0, height); solid below y = floor_top.
inline world::World open_world(std::int64_t half, std::int64_t height, std::int64_t floor_top) {
    auto w = world::World::create({{-half, 0, -half}, {half, height, half}});
    EXPECT_TRUE(w.has_value());
    if (floor_top > 0) fill(*w, {-half, 0, -half}, {half, floor_top, half});
    return std::move(*w);
}

inline defs::Values profile_values(std::uint8_t grey, float wind_x, float wind_z, float clouds, float rain, float storm) {
    defs::Values v;
    v.sky = {grey, grey, grey};
    v.horizon = {grey, grey, grey};
    v.fog_start = 10.0f;
    v.fog_end = 200.0f;
    v.wind = {wind_x, wind_z};
    v.gust = 0.0f;
    v.rain = rain;
    v.clouds = clouds;
    v.cloud_tint = {grey, grey, grey};
    v.light = 1.0f;
    v.storm = storm;
    return v;
}

// Two profiles, "calm" (index 0) and "storm" (index 1), nothing else.
inline defs::Weather two_profiles() {
    defs::Weather w;
    w.seed = 12345;
    w.profiles["calm"].values = profile_values(200, 1.0f, 0.0f, 0.1f, 0.0f, 0.0f);
    w.profiles["storm"].values = profile_values(60, 0.0f, 6.0f, 0.9f, 0.8f, 0.6f);
    return w;
}

inline defs::TornadoProfile tornado_profile() {
    defs::TornadoProfile p;
    p.core_radius = 2.0f;
    p.radius = 10.0f;
    p.ceiling = 60.0f;
    p.top_radius = 4.0f;
    p.taper = 1.0f;
    p.sway = 0.0f;
    p.strength = {0.5f, 1.0f};
    p.pulse_seconds = 10.0f;
    p.supercell_height = 20.0f;
    p.tilt = 0.0f;
    p.tangential = 20.0f;
    p.inflow = 5.0f;
    p.updraft = 10.0f;
    p.grow_seconds = 60;
    p.decay_seconds = 60;
    return p;
}

}  // namespace tovek::sim::weather_test
