#pragma once
// The nine JSON sections of a map document. A section is accepted only in
// its canonical form: it is read as its record and written back, and the
// written text must equal the section byte for byte. Export writes each
// section with the same writer and refuses one that the check would refuse.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "map/container.hpp"
#include "map/map_document.hpp"
#include "map/map_error.hpp"
#include "map/materials_section.hpp"
#include "world/world.hpp"

namespace tovek::map {

inline constexpr std::string_view kInvalidTypedSection = "invalid typed map section";
inline constexpr std::string_view kSectionWriteFailed = "map JSON exceeds admitted memory or is invalid";
inline constexpr std::string_view kNoncanonicalSection = "noncanonical map JSON section";

// T is one of defs::Info, defs::Scene, Placement, MapSites, Hydrology,
// MaterialList, GeneratorRecipe, Requirements and ModData.
template <class T>
MapResult<T> check_typed_map_section(std::span<const std::uint8_t> text);

// The canonical text of a section value, at most `limit` bytes, and only
// when the section check accepts it; otherwise kSectionWriteFailed.
template <class T>
MapResult<std::string> write_typed_map_section(const T& value, std::uint64_t limit);

// The decoder's reading of one typed section into the document; the
// materials go into the world's table ("invalid material definitions or
// water volumes" when the world refuses them).
MapStatus read_typed_section(TypedSection section, std::span<const std::uint8_t> text, MapDocument& document,
                             world::World& world);

}  // namespace tovek::map
