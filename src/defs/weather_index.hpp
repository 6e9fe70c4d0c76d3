#pragma once
// A weather configuration with its profiles and tornado profiles numbered.
// Replicated states, tornadoes and debris name a profile by its position
// in key order, and the wind is asked for per tracked object and per
// predicted step; the server chooses up to 65,535 of each, so each look-up
// here is one step into a table built once, never a walk of the map.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "defs/weather.hpp"

namespace tovek::defs {

class IndexedWeather {
public:
    IndexedWeather() : IndexedWeather(Weather{}) {}
    // A weather is indexed wherever it is installed; the conversion takes
    // the weather as it is.
    IndexedWeather(Weather weather);  // NOLINT(google-explicit-constructor)
    // A copy numbers its own maps; a move keeps the nodes the tables point at.
    IndexedWeather(const IndexedWeather& other) : IndexedWeather(other.weather_) {}
    IndexedWeather& operator=(const IndexedWeather& other);
    IndexedWeather(IndexedWeather&&) noexcept = default;
    IndexedWeather& operator=(IndexedWeather&&) noexcept = default;

    const Weather& weather() const noexcept { return weather_; }
    const Weather& operator*() const noexcept { return weather_; }
    const Weather* operator->() const noexcept { return &weather_; }

    // The index-th entry in key order, or null past the end.
    const WeatherProfile* profile(std::size_t index) const noexcept {
        return index < profiles_.size() ? profiles_[index] : nullptr;
    }
    const TornadoProfile* tornado(std::size_t index) const noexcept {
        return index < tornadoes_.size() ? tornadoes_[index] : nullptr;
    }

    // Weather::accepts_state, each profile one step away and the fog limit
    // taken once.
    bool accepts_state(const WeatherState& state) const noexcept;
    // Weather::accepts_tornadoes, from the table and the wind envelope taken
    // once: a state is checked every tick, its profiles are not.
    bool accepts_tornadoes(std::span<const TornadoRecord> tornadoes, const world::WorldBounds& bounds,
                           std::int32_t current_tick) const;

    friend bool operator==(const IndexedWeather& a, const IndexedWeather& b) { return a.weather_ == b.weather_; }

private:
    Weather weather_;
    std::vector<const WeatherProfile*> profiles_;
    std::vector<const TornadoProfile*> tornadoes_;
    float fog_limit_ = 0;
    float wind_envelope_ = 0;
};

}  // namespace tovek::defs
