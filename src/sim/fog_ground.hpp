#pragma once
// Ground fog along a segment in closed form: a layer that is full below
// height - falloff and fades linearly to nothing at height, optionally
// banded by two plane waves. Audio lengthens sound paths through it; the
// renderer evaluates the same form per pixel.

#include <array>
#include <optional>

#include "sim/weather_state.hpp"
#include "world/position.hpp"

namespace tovek::sim {

using Point3f = std::array<float, 3>;

// The same fog measured from another cell. None when a wave has no finite
// phase there, which validated fog never produces.
std::optional<GroundFogSample> rebase_ground_fog(const GroundFogSample& sample, const world::Cell3& cell) noexcept;

// Mean density along start -> end, both relative to the sample's origin cell.
float fog_mean_density(const GroundFogSample& sample, const Point3f& start, const Point3f& end) noexcept;

// The extra path length the fog adds between a and b.
std::optional<float> fog_path_length(const GroundFogSample& sample, const world::Position& a,
                                     const world::Position& b) noexcept;

// Whether |b - a| plus the fog's extra length stays below the range. Bands
// without a finite phase (never for validated fog) are left out.
bool within_fog_range(const world::Position& a, const world::Position& b, float range,
                      const std::optional<GroundFogSample>& fog) noexcept;

}  // namespace tovek::sim
