#pragma once
// Whether the weather and tornadoes a server replicates are ones the
// admitted weather can produce. Answers only; nothing is changed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "defs/replicated_weather.hpp"
#include "defs/weather.hpp"
#include "world/terrain.hpp"

namespace tovek::defs {

// The largest finite float32, the fog limit of a state checked on its own.
inline constexpr float kLargestFiniteFloat = 3.4028234663852886e38f;

// A blended values snapshot: fog within `fog_limit`, winds within 64 * sqrt(2),
// light in [0.25, 1] and every other value in [0, 1].
bool is_valid_weather_state_values(const WeatherTransition& values, float fog_limit) noexcept;

// The state on its own: blend length, snapshot, fog phases and cloud drift.
bool is_valid_weather_state(const WeatherState& state) noexcept;

// The largest fog end among the weather's profiles, at least 16: the fog
// limit of a state's snapshot.
float state_fog_limit(const Weather& weather) noexcept;

// Weather::accepts_state with the fog limit given and the profiles found by
// position through `profile_at` (called only with an index below their count).
bool weather_accepts_state(const Weather& weather, const WeatherState& state, float fog_limit,
                           const std::function<const WeatherProfile&(std::size_t)>& profile_at) noexcept;

// Weather::accepts_tornadoes with the weather's wind envelope given and
// its tornado profiles in key order.
bool weather_accepts_tornadoes(std::span<const TornadoRecord> records, const world::WorldBounds& bounds,
                               std::int32_t current_tick, float wind_envelope,
                               std::span<const TornadoProfile* const> by_index);

// Weather::accepts_state, Weather::accepts_tornadoes and
// check_tornado_track are defined with these.

}  // namespace tovek::defs
