#include "defs/weather_index.hpp"

#include <utility>

namespace tovek::defs {

IndexedWeather::IndexedWeather(Weather weather) : weather_(std::move(weather)) {
    profiles_.reserve(weather_.profiles.size());
    for (const auto& [name, p] : weather_.profiles) profiles_.push_back(&p);
    tornadoes_.reserve(weather_.tornadoes.size());
    for (const auto& [name, p] : weather_.tornadoes) tornadoes_.push_back(&p);
}

IndexedWeather& IndexedWeather::operator=(const IndexedWeather& other) {
    if (this != &other) *this = IndexedWeather(other.weather_);
    return *this;
}

}  // namespace tovek::defs
