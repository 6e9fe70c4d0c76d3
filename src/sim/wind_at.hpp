#pragma once
// The wind that moving things feel at a position and a whole tick: the
// weather's gusting wind, weakened where the regional wave is calm, plus
// every live tornado.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "defs/weather_index.hpp"
#include "sim/tornado_reach.hpp"
#include "sim/tornado_sample.hpp"
#include "sim/weather_state.hpp"
#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::sim {

// Zero without a weather configuration, tornadoes included.
std::array<float, 3> wind_at(const defs::IndexedWeather* weather, const std::optional<WeatherState>& state,
                             std::span<const TornadoRecord> tornadoes, const world::World& world, std::uint32_t tick,
                             const world::Position& position) noexcept;

// The first part alone, from an existing sample. A regional wave without a
// finite phase (never for validated weather) leaves the wind unweakened.
std::array<float, 3> regional_wind_at(const WeatherSample& sample, const world::Position& position,
                                      const world::WorldBounds& bounds) noexcept;

// The same wind for many positions at one tick. wind_at samples the weather
// and walks every tornado's track on each call (reading the terrain only
// under those within reach); a server can replicate tens of thousands
// of tornadoes and objects, so per-entity callers build this once per tick
// and get bit-identical answers at a fraction of the cost: a position meets
// only the tornadoes whose reach holds it.
struct TickWind {
    bool configured = false;
    std::optional<WeatherSample> weather;
    std::vector<TornadoSample> tornadoes;  // the live ones, in record order
    TornadoReachIndex reach;               // over `tornadoes`
    world::WorldBounds bounds;
};

TickWind tick_wind(const defs::IndexedWeather* weather, const std::optional<WeatherState>& state,
                   std::span<const TornadoRecord> tornadoes, const world::World& world, std::uint32_t tick);

std::array<float, 3> wind_at(const TickWind& wind, const world::Position& position);

// The wind of the ticks a batch of objects steps at, each tick prepared
// once for every object meeting it. Objects stepped together share a few
// ticks (a track takes up to six steps at consecutive ticks, the next track
// the same ones), so the latest eight ticks are kept; an object at another
// tick prepares it in place of the oldest. Answers as wind_at does, bit for
// bit. The weather, state, tornadoes and world must stay as they are while
// it lives.
class TickWinds {
public:
    static constexpr std::size_t kHeldTicks = 8;

    TickWinds(const defs::IndexedWeather* weather, const std::optional<WeatherState>& state,
              std::span<const TornadoRecord> tornadoes, const world::World& world) noexcept
        : weather_(weather), state_(state), tornadoes_(tornadoes), world_(world) {}

    std::array<float, 3> at(std::uint32_t tick, const world::Position& position);

private:
    const defs::IndexedWeather* weather_;
    const std::optional<WeatherState>& state_;
    std::span<const TornadoRecord> tornadoes_;
    const world::World& world_;
    std::vector<std::pair<std::uint32_t, TickWind>> held_;
    std::size_t oldest_ = 0;  // the slot a new tick takes once all are held
    std::vector<std::uint32_t> candidates_;  // reused by every query
};

}  // namespace tovek::sim
