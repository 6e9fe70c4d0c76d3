#pragma once
// The surface of a single column at once, over terrain and water knowledge
// together: the highest solid cell, or the top of the world where the
// column's water or terrain is not known yet.

#include <cstdint>
#include <optional>

#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::world {

struct SurfaceHeight {
    enum class Kind : std::uint8_t { Solid, Unknown };
    Cell3 cell{};
    Kind kind = Kind::Solid;
    friend bool operator==(const SurfaceHeight&, const SurfaceHeight&) = default;
};

// The surface at absolute column (x, z); none outside the bounds, for a world
// without height, or over a column with no solid cell and known water.
std::optional<SurfaceHeight> surface_height_at(const World& world, std::int64_t x, std::int64_t z) noexcept;

}  // namespace tovek::world
