#pragma once
// Worlds and weather configurations for the weather, smoke and tornado tests.

#include <gtest/gtest.h>

#include <string>

#include "defs/weather.hpp"
#include "world/world.hpp"

namespace tovek::sim::weather_test {

inline constexpr std::uint32_t kSolid = 0x01336699u;

inline world::Position at(const world::Cell3& cell, const world::Offset3& offset = {0.0f, 0.0f, 0.0f}) {
    auto p = world::Position::create(cell, offset);
    EXPECT_TRUE(p.has_value());
    return p.value_or(world::Position{});
}

inline void fill(world::World& w, const world::Cell3& lo, const world::Cell3& hi) {
    for (std::int64_t y = lo[1]; y < hi[1]; ++y)
        for (std::int64_t z = lo[2]; z < hi[2]; ++z)
            for (std::int64_t x = lo[0]; x < hi[0]; ++x) ASSERT_TRUE(w.set_voxel({x, y, z}, kSolid));
}

// Cells x, z in [-half, half), y in [0, height); solid below y = floor_top.
inline world::World open_world(std::int64_t half, std::int64_t height, std::int64_t floor_top) {
    auto w = world::World::create({{-half, 0, -half}, {half, height, half}});
    EXPECT_TRUE(w.has_value());
    if (floor_top > 0) fill(*w, {-half, 0, -half}, {half, floor_top, half});
    return std::move(*w);
}

// Water in one absolute column up to `top` (1/256 cell above the bottom row).
inline void put_water(world::World& w, std::int64_t x, std::int64_t z, std::uint64_t bottom, core::u128 top) {
    world::WaterRegion r;
    r.x0 = static_cast<std::uint64_t>(x - w.bounds.min[0]);
    r.z0 = static_cast<std::uint64_t>(z - w.bounds.min[2]);
    r.x1 = r.x0 + 1;
    r.z1 = r.z0 + 1;
    r.bottom = bottom;
    r.top = top;
    ASSERT_TRUE(w.replace_water_column(r.x0, r.z0, std::span(&r, 1)));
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
