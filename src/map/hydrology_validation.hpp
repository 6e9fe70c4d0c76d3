#pragma once
// The rules of a map's hydrology against the world's extent: finite rates
// and coefficients in range, sources and drains inside the world, boundaries
// and coasts one-cell strips on the world's edge at a level not above its
// top, well-formed coast names, positive coast responses, and no coast
// overlapping a boundary or another coast.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/result.hpp"
#include "map/hydrology.hpp"

namespace tovek::map {

inline constexpr std::string_view kInvalidHydrologyRates = "invalid hydrology drag, rain or evaporation";
inline constexpr std::string_view kInvalidHydrologyExchange = "invalid hydrology source, drain or boundary";
inline constexpr std::string_view kInvalidCoastName = "invalid coast name";
inline constexpr std::string_view kInvalidCoast = "coasts require a positive response and nonoverlapping boundaries";

using WorldExtent = std::array<std::uint64_t, 3>;  // cells on x, y and z

core::Status<> validate_hydrology(const Hydrology& hydrology, const WorldExtent& extent);

}  // namespace tovek::map
