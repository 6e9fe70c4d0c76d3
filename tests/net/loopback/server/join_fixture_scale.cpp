/*
 * Grows a weather and a scene to the counts in ScaledContent by adding numbered entries beside
 * those already there. Both scaling functions take their keys from one naming helper and only
 * emplace, so an existing key keeps its value. A count of zero adds nothing.
 */
#include "net/loopback/server/join_fixture_scale.hpp"

#include <cstdio>

namespace tovek::test {

std::string scaled_name(std::string_view prefix, std::size_t i) {
    char digits[16];
    // Seven digits is a minimum width: 12 gives "0000012", but 10,000,000 takes eight and sorts
    // before 9,999,999.
    std::snprintf(digits, sizeof digits, "%07zu", i);
    return std::string(prefix) + "." + digits;
}

defs::TornadoProfile weak_funnel(float radius) {
    defs::TornadoProfile t;
    // Lengths follow the radius: at 1.5 the core is 0.375, the top 0.75, sway and tilt 0.1875
    // each.
    t.core_radius = radius / 4;
    t.radius = radius;
    t.ceiling = 100;
    t.top_radius = radius / 2;
    t.taper = 1;
    t.sway = radius / 8;
    t.strength = {0.5f, 1};
    t.pulse_seconds = 10;
    t.debris = defs::Debris{1, 20, 30, 0.2f, 0.5f, 4, 0.5f, 10, 0.5f};
    t.supercell_radius = 200;
    t.supercell_height = 150;
    t.cloud_darkness = 0.5f;
    t.supercell_role = "map.tornado.supercell";
    t.tilt = radius / 8;
    // Swirl and inflow of 0.001 each: a peak of sqrt(2) / 1000.
    t.tangential = 0.001f;
    t.inflow = 0.001f;
    t.updraft = 0;
    t.speed = 5;
    t.grow_seconds = 600;
    t.decay_seconds = 600;
    t.interval_seconds = {3600, 7200};
    t.storm_minimum = 0.5f;
    t.damage_speed = 20;
    t.player_damage = 5;
    t.terrain_damage = 2;
    t.recovery_seconds = 600;
    t.particle_size = 0.5f;
    t.cloud_role = "map.tornado.cloud";
    t.dust_role = "map.tornado.dust";
    t.audio_role = "map.tornado.roar";
    t.audio_gain = 0.8f;
    t.audio_range = 300;
    return t;
}

void scale_weather(defs::Weather& weather, const ScaledContent& scaled) {
    if (scaled.weather_profiles > 1) {
        // The initial name must already have a profile, or at() throws.
        const defs::WeatherProfile rain = weather.profiles.at(weather.initial);
        // The initial profile counts as the first, so a count of 3 adds rain.0000001 and
        // rain.0000002.
        for (std::size_t i = 1; i < scaled.weather_profiles; ++i)
            weather.profiles.emplace(scaled_name(weather.initial, i), rain);
    }
    const auto funnel = weak_funnel(kWeakFunnelRadius);
    for (std::size_t i = 0; i < scaled.tornado_profiles; ++i) weather.tornadoes.emplace(scaled_name("funnel", i), funnel);
}

void scale_scene(defs::Scene& scene, const ScaledContent& scaled) {
    for (std::size_t i = 0; i < scaled.water_ambiences; ++i) {
        // Names count from 0 but bodies from 1: water.0000000 belongs to body 1.
        scene.ambience.emplace(scaled_name("water", i),
                               defs::Ambience{0.5f, std::nullopt, defs::WaterSound{static_cast<std::uint32_t>(i + 1), 8.0f}});
    }
}

}  // namespace tovek::test
