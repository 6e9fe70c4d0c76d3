#pragma once
// The replicated weather record and what sampling it gives. The server owns
// the weather; the client only evaluates this state at a tick.

#include <array>
#include <cstdint>
#include <optional>

#include "core/numeric.hpp"

namespace tovek::sim {

using Rgb = std::array<float, 3>;
using Wind2 = std::array<float, 2>;  // x, z

struct GroundFogLayer {
    float height = 0;
    float falloff = 0;
    float density = 0;
    friend bool operator==(const GroundFogLayer&, const GroundFogLayer&) = default;
};

// One profile's values with colours in linear light.
struct LinearValues {
    std::optional<GroundFogLayer> ground_fog;
    Rgb sky{};
    Rgb horizon{};
    float fog_start = 0;
    float fog_end = 0;
    Wind2 wind{};
    Wind2 cloud_wind{};
    float gust = 0;
    float clouds = 0;
    Rgb cloud_tint{};
    float rain = 0;
    float storm = 0;
    float light = 0;
    friend bool operator==(const LinearValues&, const LinearValues&) = default;
};

struct FrontValues {
    float clouds = 0;
    Rgb tint{};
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

// Where an interrupted blend stood when the current one began.
struct WeatherTransition {
    LinearValues values;
    WeatherFront front;
    friend bool operator==(const WeatherTransition&, const WeatherTransition&) = default;
};

struct WeatherState {
    std::uint32_t revision = 0;
    std::uint16_t from = 0;
    std::uint16_t to = 0;
    std::uint32_t start = 0;
    std::uint32_t duration = 0;
    std::uint32_t daylight_ticks = 0;
    std::array<core::i128, 2> cloud_offset{};  // x, z in 2^-32 cell
    std::array<float, 2> fog_phases{};
    std::optional<WeatherTransition> transition;
    friend bool operator==(const WeatherState&, const WeatherState&) = default;
};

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

struct RegionalParams {
    float wavelength = 0;
    float contrast = 0;
    float wind_contrast = 0;
    friend bool operator==(const RegionalParams&, const RegionalParams&) = default;
};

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

// Cloud drift may never leave this magnitude (2^-32 cell units).
inline constexpr core::i128 kCloudDriftLimit = ((core::i128{1} << 64) + 1023) << 32;

}  // namespace tovek::sim
