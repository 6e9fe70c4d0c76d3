#pragma once
// A map document checked as a whole against the world's bounds: every
// record's rules, the names that refer to other records, and the editorial
// section names. The first rule broken gives its message; decoding and
// export report any failure as "invalid map document".

#include <string_view>

#include "core/result.hpp"
#include "map/map_document.hpp"
#include "world/terrain.hpp"

namespace tovek::map {

inline constexpr std::string_view kInvalidNamedSite = "invalid named map site";
inline constexpr std::string_view kMissingPlacementArea = "placement references a missing named area";
inline constexpr std::string_view kInvalidEditorialName = "invalid editorial section name";

core::Status<> validate_map_document(const MapDocument& document, const world::WorldBounds& bounds);

bool validate_map_site(const MapSite& site, const world::WorldBounds& bounds) noexcept;

// 1 to 23 bytes of a-z, 0-9, '.', '_', '-', not beginning "tovek.".
bool is_valid_editorial_section_name(std::string_view name) noexcept;

}  // namespace tovek::map
