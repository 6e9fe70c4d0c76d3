/*
 * Takes over a weather, numbers its profiles and tornadoes in key order once, and passes those
 * tables with the cached limits to the checks that Weather itself uses, so both give the same
 * answers.
 */
#include "defs/weather_index.hpp"

#include <utility>

#include "defs/weather_consistency.hpp"
#include "defs/weather_validation.hpp"

namespace tovek::defs {

IndexedWeather::IndexedWeather(Weather weather) : weather_(std::move(weather)) {
    profiles_.reserve(weather_.profiles.size());
    // The tables point into the member weather_, so the argument is moved there before a single
    // address is taken.
    for (const auto& [name, p] : weather_.profiles) profiles_.push_back(&p);
    tornadoes_.reserve(weather_.tornadoes.size());
    for (const auto& [name, p] : weather_.tornadoes) tornadoes_.push_back(&p);
    fog_limit_ = state_fog_limit(weather_);
    wind_envelope_ = weather_wind_envelope(weather_);
}

bool IndexedWeather::accepts_state(const WeatherState& state) const noexcept {
    return weather_accepts_state(weather_, state, fog_limit_,
                                 [&](std::size_t i) -> const WeatherProfile& { return *profiles_[i]; });
}

bool IndexedWeather::accepts_tornadoes(std::span<const TornadoRecord> tornadoes, const world::WorldBounds& bounds,
                                       std::int32_t current_tick) const {
    return weather_accepts_tornadoes(tornadoes, bounds, current_tick, wind_envelope_, tornadoes_);
}

IndexedWeather& IndexedWeather::operator=(const IndexedWeather& other) {
    // The temporary is numbered from its own copy and then moved in, so a throw while copying
    // leaves this object as it was.
    if (this != &other) *this = IndexedWeather(other.weather_);
    return *this;
}

}  // namespace tovek::defs
