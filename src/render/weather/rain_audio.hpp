#pragma once
// Rain heard on what it falls on: each distinct rain sound of the session
// gets a surface index, and nine rays from the sky around the listener tell
// how loud rain is on each surface kind there.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "defs/weather.hpp"
#include "sim/weather_state.hpp"
#include "world/position.hpp"

namespace tovek::world {
struct World;
}

namespace tovek::render {

struct RainSurfaceBinding {
    std::optional<std::uint64_t> water;
    std::map<std::string, std::uint64_t> materials;  // material name → surface index
    std::vector<std::uint64_t> sounds;               // surface index → sound index
    friend bool operator==(const RainSurfaceBinding&, const RainSurfaceBinding&) = default;
};

// Gives each distinct sound name one surface index, materials first in key
// order, then water. "missing rain surface audio {name}" for an unprepared one.
core::Result<RainSurfaceBinding> bind_rain_surface_audio(const std::optional<defs::RainAudio>& rain_audio,
                                                         const std::map<std::string, std::uint64_t>& prepared);

// Where rain is sampled and how the weather varies there.
struct RainAudioWeather {
    const sim::WeatherSample* sample = nullptr;
    bool fronts = false;
    float front_span = 0.0f;
};

// Fills `levels` (one per surface index) from nine rays falling along
// `direction` onto points around the listener within `radius`; a voxel of
// material m is the world's material m − 1. Returns the rays traced: 0 or 9.
std::uint32_t update_rain_audio(const RainSurfaceBinding& binding, const world::World& world, const world::Position& listener,
                                const std::array<float, 3>& direction, float radius, const RainAudioWeather& weather,
                                std::span<float> levels);

}  // namespace tovek::render
