#pragma once
// Tactical smoke as the server replicates it: a box of one-byte densities at
// half-cell spacing whose lowest corner sits on a cell. The client never
// evolves smoke; it checks received fields and measures how much smoke a
// line of sight crosses.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "defs/weapon_body.hpp"
#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::sim {

// ln 100: an optical depth at or above it counts as opaque.
inline constexpr float kSmokeOpaqueDepth = 4.6051702f;

// Values the smoke renderer keeps with a field; only their start is fixed here.
struct SmokePresentation {
    std::uint32_t counter = 0;
    std::array<std::uint8_t, 8> bytes{};
    std::array<float, 2> range{0.0f, 1.0f};
    std::uint32_t age_copy = 0;
    friend bool operator==(const SmokePresentation&, const SmokePresentation&) = default;
};

struct SmokeField {
    // dims.x * dims.y * dims.z samples, x fastest then y then z; 0 clear, 255 full.
    std::vector<std::uint8_t> density;
    world::Position position;  // the emitter
    std::array<std::int64_t, 3> corner{};
    std::uint32_t id = 0;
    std::uint32_t age_ticks = 0;
    SmokePresentation presentation;
    std::array<std::uint16_t, 3> dims{};  // two samples per cell
    std::uint8_t weapon = 0;
    friend bool operator==(const SmokeField&, const SmokeField&) = default;
};

struct SmokeExtent {
    std::array<std::int64_t, 3> corner{};
    std::array<std::uint16_t, 3> dims{};
    friend bool operator==(const SmokeExtent&, const SmokeExtent&) = default;
};

// The grid a smoke of this radius occupies around a position, clamped to the
// world; none for a negative or non-finite radius or more than 32767 cells
// on an axis.
std::optional<SmokeExtent> smoke_field_extent(const world::World& world, const world::Position& position,
                                              float radius) noexcept;

// None when the densities do not fill dims exactly (or are empty) or the
// grid's far corner leaves the 64-bit range.
std::optional<SmokeField> smoke_field_from_parts(std::uint32_t id, std::uint8_t weapon, const world::Position& position,
                                                 std::uint32_t age_ticks, const std::array<std::int64_t, 3>& corner,
                                                 const std::array<std::uint16_t, 3>& dims,
                                                 std::vector<std::uint8_t> density);

// The weapon's smoke record is in range, the field sits where that smoke
// would, and it is still alive.
bool smoke_field_valid(const SmokeField& field, const world::World& world, const defs::SmokeDef& def) noexcept;

// Optical depth along from -> to, capped at kSmokeOpaqueDepth.
float smoke_optical_depth(const SmokeField& field, const world::Position& from, const world::Position& to,
                          const defs::SmokeDef& def) noexcept;

}  // namespace tovek::sim
