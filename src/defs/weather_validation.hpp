#pragma once
// The check that a weather stays within the budgets of the simulation, the
// renderer and the audio, and that its parts link up. It runs on the weather
// of every environment definition and on a session's weather.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "defs/weather.hpp"

namespace tovek::defs {

// The cap on the combined wind of profiles and tornadoes (128 * sqrt(2) as
// the nearest float32).
inline constexpr double kWindCap = 181.0193328857422;

// Fog, ground fog, winds, gust, rain, clouds, storm and light of one
// profile, with fog ending no farther than `fog_limit`.
bool is_valid_weather_values(const Values& values, float fog_limit) noexcept;

// The strongest profile wind times one plus the strongest gust.
float weather_wind_envelope(const Weather& weather) noexcept;

// Position of the profile named `name` in key order, when below 65536.
std::optional<std::uint16_t> weather_profile_index(const Weather& weather, std::string_view name) noexcept;

// Every profile's name, values, timers, successors and effect declarations.
bool validate_weather_profiles(const Weather& weather, float fog_limit) noexcept;

// Success, or an invalid-data error whose message names the failing part.
core::Status<> validate_weather(const Weather& weather, float fog_limit);

}  // namespace tovek::defs
