#pragma once
// Sampling the replicated weather at a tick: the blend between two profiles,
// the cloud and fog-bank drift since the blend began, gusts and the passing
// weather front. Pure: the same arguments always give the same sample.

#include <optional>

#include "defs/weather.hpp"
#include "defs/weather_index.hpp"
#include "sim/weather_state.hpp"
#include "world/position.hpp"
#include "world/terrain.hpp"

namespace tovek::sim {

// None when `from` or `to` is not a profile index, or when the drift since
// the blend began leaves the range that cloud offsets may take (validated
// configurations and states never do that; a server that sends one gets no
// weather rather than a stopped client).
std::optional<WeatherSample> sample_weather_state(const defs::IndexedWeather& weather, const WeatherState& state,
                                                  std::uint32_t tick, float fraction,
                                                  const world::WorldBounds& bounds) noexcept;

// A profile's configured values with colours converted to linear light.
LinearValues linear_values(const defs::Values& values) noexcept;
float srgb_to_linear(std::uint8_t channel) noexcept;

// The blend alone; regional, seed, span and daylight are left for the caller.
std::optional<WeatherSample> blend_weather(const LinearValues& source, const LinearValues& target,
                                           const WeatherState& state, std::uint32_t seed, std::uint32_t tick,
                                           float fraction, const std::optional<defs::FogBanks>& fog_banks,
                                           const world::WorldBounds& bounds) noexcept;

// Turns a towards b through the shorter angle while its length changes
// linearly; a straight mix when either is almost calm.
Wind2 polar_wind_blend(const Wind2& a, const Wind2& b, float factor) noexcept;

// The integral over s in [0, e] of the polar blend at factor smoothstep(s).
Wind2 wind_drift_integral(const Wind2& a, const Wind2& b, float e) noexcept;

std::array<float, 2> advance_fog_phases(const std::optional<defs::FogBanks>& fog_banks, std::uint32_t seed,
                                        const std::array<float, 2>& phases, float dx, float dz) noexcept;

GroundFogSample ground_fog_sample(const world::WorldBounds& bounds, const GroundFogLayer& layer,
                                  const std::optional<defs::FogBanks>& fog_banks, std::uint32_t seed,
                                  const std::array<float, 2>& phases) noexcept;

struct LocalConditions {
    float clouds = 0;
    Rgb cloud_tint{};
    float rain = 0;
    float storm = 0;
    friend bool operator==(const LocalConditions&, const LocalConditions&) = default;
};

// The weather front where it stands at a position: the downwind side of the
// world sees it later.
LocalConditions local_conditions_at(const WeatherSample& sample, const world::Position& position,
                                    const world::WorldBounds& bounds, bool fronts_enabled, float margin) noexcept;

}  // namespace tovek::sim
