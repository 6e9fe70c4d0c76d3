#pragma once
// The wind that moving things feel at a position and a whole tick: the
// weather's gusting wind, weakened where the regional wave is calm, plus
// every live tornado.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "defs/weather.hpp"
#include "sim/tornado_sample.hpp"
#include "sim/weather_state.hpp"
#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::sim {

// Zero without a weather configuration, tornadoes included.
std::array<float, 3> wind_at(const defs::Weather* weather, const std::optional<WeatherState>& state,
                             std::span<const TornadoRecord> tornadoes, const world::World& world, std::uint32_t tick,
                             const world::Position& position) noexcept;

// The first part alone, from an existing sample. A regional wave without a
// finite phase (never for validated weather) leaves the wind unweakened.
std::array<float, 3> regional_wind_at(const WeatherSample& sample, const world::Position& position,
                                      const world::WorldBounds& bounds) noexcept;

// The same wind for many positions at one tick. wind_at samples the weather
// and every tornado on each call; a server can replicate tens of thousands
// of tornadoes and objects, so per-entity callers build this once per tick
// and get bit-identical answers at a fraction of the cost.
struct TickWind {
    bool configured = false;
    std::optional<WeatherSample> weather;
    std::vector<TornadoSample> tornadoes;  // the live ones, in record order
    world::WorldBounds bounds;
};

TickWind tick_wind(const defs::Weather* weather, const std::optional<WeatherState>& state,
                   std::span<const TornadoRecord> tornadoes, const world::World& world, std::uint32_t tick);

std::array<float, 3> wind_at(const TickWind& wind, const world::Position& position) noexcept;

}  // namespace tovek::sim
