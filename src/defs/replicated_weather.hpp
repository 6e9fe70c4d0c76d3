#pragma once
// The running weather and the active tornadoes as a server replicates them,
// held here beside the weather configuration they must agree with so that
// the simulation, the protocol codec and the consistency checks share one
// form.

#include <array>
#include <cstdint>
#include <optional>

#include "core/numeric.hpp"
#include "defs/weather.hpp"
#include "world/position.hpp"

namespace tovek::defs {

// One profile's values with colours in linear light.
struct LinearValues {
    std::optional<GroundFog> ground_fog;
    Triple sky{};
    Triple horizon{};
    float fog_start = 0;
    float fog_end = 0;
    Pair wind{};
    Pair cloud_wind{};
    float gust = 0;
    float clouds = 0;
    Triple cloud_tint{};
    float rain = 0;
    float storm = 0;
    float light = 0;
    friend bool operator==(const LinearValues&, const LinearValues&) = default;
};

struct FrontValues {
    float clouds = 0;
    Triple tint{};
    float rain = 0;
    float storm = 0;
    friend bool operator==(const FrontValues&, const FrontValues&) = default;
};

struct WeatherFront {
    FrontValues from;
    FrontValues to;
    float progress = 0;
    float rising = 0;
    friend bool operator==(const WeatherFront&, const WeatherFront&) = default;
};

// Where an interrupted blend stood when the next one began.
struct WeatherTransition {
    LinearValues values;
    WeatherFront front;
    friend bool operator==(const WeatherTransition&, const WeatherTransition&) = default;
};

struct WeatherState {
    std::uint32_t revision = 0;
    std::uint16_t from = 0;              // profile index, key order
    std::uint16_t to = 0;
    std::uint32_t start = 0;             // tick the blend started
    std::uint32_t duration = 0;          // blend length in ticks; 0: no blend
    std::uint32_t daylight_ticks = 0;    // time of day
    std::array<core::i128, 2> cloud_offset{};  // x, z in 2^-32 cells
    Pair fog_phases{};                   // radians
    std::optional<WeatherTransition> transition;
    friend bool operator==(const WeatherState&, const WeatherState&) = default;
};

struct TornadoRecord {
    std::optional<std::uint32_t> end_tick;  // ended early by the server
    world::Position start;
    world::Position target;
    std::uint32_t id = 0;
    std::uint32_t birth_tick = 0;
    std::uint32_t travel_ticks = 0;
    std::uint32_t seed = 0;
    std::uint16_t profile = 0;  // index among the weather's tornadoes, key order
    friend bool operator==(const TornadoRecord&, const TornadoRecord&) = default;
};

}  // namespace tovek::defs
