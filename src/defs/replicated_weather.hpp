#pragma once
// The running weather and the active tornadoes as a server replicates them,
// held here beside the weather configuration they must agree with so that
// the simulation, the protocol codec and the consistency checks share one
// form. The simulation evaluates them (sim/weather_sample.hpp,
// sim/tornado_sample.hpp); the checks here only compare them with the
// admitted weather.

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
    Triple sky{};         // linear RGB
    Triple horizon{};     // linear RGB
    float fog_start = 0;  // cells
    float fog_end = 0;
    Pair wind{};        // x, z in cells per second
    Pair cloud_wind{};  // x, z; the wind itself when the profile gives none
    float gust = 0;     // fraction of the wind
    float clouds = 0;
    Triple cloud_tint{};  // linear RGB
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
    float progress = 0;  // 0..1
    float rising = 0;    // 0..1; 1 when the weather is getting heavier
    friend bool operator==(const WeatherFront&, const WeatherFront&) = default;
};

// Where an interrupted blend stood when the next one began.
struct WeatherTransition {
    LinearValues values;
    WeatherFront front;
    friend bool operator==(const WeatherTransition&, const WeatherTransition&) = default;
};

// Field order is the order on the wire.
struct WeatherState {
    std::uint32_t revision = 0;          // server counter; sampling ignores it
    std::uint16_t from = 0;              // profile index, key order
    std::uint16_t to = 0;
    std::uint32_t start = 0;             // tick the blend started
    std::uint32_t duration = 0;          // blend length in ticks; 0: no blend
    std::uint32_t daylight_ticks = 0;    // time of day at `start`
    std::array<core::i128, 2> cloud_offset{};  // x, z drift up to `start`, in 2^-32 cells
    Pair fog_phases{};                   // radians at `start`
    std::optional<WeatherTransition> transition;
    friend bool operator==(const WeatherState&, const WeatherState&) = default;
};

// Cloud drift may never leave this magnitude (2^-32 cell units):
// (2^64 + 1023) cells.
inline constexpr core::i128 kCloudDriftLimit = ((core::i128{1} << 64) + 1023) << 32;

struct TornadoRecord {
    std::optional<std::uint32_t> end_tick;  // ended early by the server
    world::Position start;                  // ground start point
    world::Position target;                 // ground end point
    std::uint32_t id = 0;
    std::uint32_t birth_tick = 0;
    std::uint32_t travel_ticks = 0;
    std::uint32_t seed = 0;
    std::uint16_t profile = 0;  // index among the weather's tornadoes, key order
    friend bool operator==(const TornadoRecord&, const TornadoRecord&) = default;
};

}  // namespace tovek::defs
