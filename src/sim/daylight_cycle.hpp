#pragma once
// The time of day derived from the replicated weather state: the sun's
// direction, light and visibility factors, and how the sky colours turn
// towards night and twilight.

#include <cstdint>

#include "defs/weather.hpp"
#include "sim/weather_state.hpp"

namespace tovek::sim {

DaylightSample daylight_at(const defs::Daylight& daylight, const WeatherState& state, std::uint32_t tick,
                           float fraction) noexcept;

// Folds the time of day into the sample's flat sky, horizon and light.
void apply_daylight(WeatherSample& sample, const defs::Daylight& daylight, const WeatherState& state,
                    std::uint32_t tick, float fraction) noexcept;

}  // namespace tovek::sim
