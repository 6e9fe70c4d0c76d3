#pragma once
// Where weather reaches: whether a point sees the sky along the rain, how
// enclosed a listener is, and the wind that reaches a point that is neither
// inside solid terrain nor under water.

#include <array>
#include <cstdint>

#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::sim {

struct RainShelter {
    float enclosure = 0;       // mean openness of 8 rays, 1 = nothing around
    float sky = 0;             // fraction of sample points that see the sky
    std::uint64_t queries = 0; // world queries spent
    friend bool operator==(const RainShelter&, const RainShelter&) = default;
};

// p's cell is closed to the weather: solid, or not known yet.
bool weather_closed(const world::World& world, const world::Position& p) noexcept;
// A water surface lies strictly above p.
bool weather_submerged(const world::World& world, const world::Position& p) noexcept;

bool column_sky_exposure(const world::World& world, const world::Position& p, const std::array<float, 3>& fall) noexcept;

RainShelter rain_shelter_probe(const world::World& world, const world::Position& p, const std::array<float, 3>& view,
                               const std::array<float, 3>& fall, float radius) noexcept;

// Zero wind inside closed cells and under water, else wind_exposure.
std::array<float, 3> open_wind_exposure(const std::array<float, 3>& wind, float length, const world::World& world,
                                        const world::Position& p) noexcept;

}  // namespace tovek::sim
