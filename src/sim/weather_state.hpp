#pragma once
// The replicated weather record and what sampling it gives. The server owns
// the weather; the client only evaluates this state at a tick. The records
// themselves live with the weather configuration they must agree with.

#include <array>
#include <cstdint>

#include "core/numeric.hpp"
#include "defs/replicated_weather.hpp"

namespace tovek::sim {

using Rgb = defs::Triple;
using Wind2 = defs::Pair;  // x, z

using GroundFogLayer = defs::GroundFog;
using defs::FrontValues;
using defs::LinearValues;
using defs::WeatherFront;
using defs::WeatherState;
using defs::WeatherTransition;
using defs::kCloudDriftLimit;

// A fog-bank plane wave: wave vector (radians per cell) and phase.
struct FogWave {
    float kx = 0;
    float kz = 0;
    float phase = 0;
    float unused = 0;
    friend bool operator==(const FogWave&, const FogWave&) = default;
};

struct GroundFogSample {
    std::array<FogWave, 2> waves{};
    std::array<std::int64_t, 3> origin{};
    float height = 0;
    float falloff = 0;
    float density = 0;
    float contrast = 0;
    friend bool operator==(const GroundFogSample&, const GroundFogSample&) = default;
};

struct DaylightSample {
    float hour = 0;
    std::array<float, 3> sun{};
    float light = 0;
    float visibility = 0;
    float sun_fade = 0;
    float moon_fade = 0;
    friend bool operator==(const DaylightSample&, const DaylightSample&) = default;
};

// The weather's regional variation, copied into each sample as configured.
using RegionalParams = defs::Regional;

struct WeatherSample {
    bool ground_fog_present = false;
    GroundFogSample ground_fog;
    LinearValues values;  // blended, before gusts and daylight
    std::array<core::i128, 2> cloud_offset{};
    bool regional_present = false;
    RegionalParams regional;
    std::uint32_t seed = 0;
    float cloud_span = 0;
    std::array<float, 2> fog_phases{};
    bool daylight_present = false;
    DaylightSample daylight;
    bool front_present = false;
    WeatherFront front;
    Rgb sky{};
    Rgb horizon{};
    float fog_start = 0;
    float fog_end = 0;
    std::array<float, 3> wind{};  // gusts applied, y = 0
    float rain = 0;
    float clouds = 0;
    Rgb cloud_tint{};
    float light = 0;
    float storm = 0;
    friend bool operator==(const WeatherSample&, const WeatherSample&) = default;
};

}  // namespace tovek::sim
