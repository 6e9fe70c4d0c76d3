#pragma once
// The replicated records that the simulation checks and steps besides the
// player's body: the own player's combat state, placed equipment and
// emplacements, and loose debris. Their wire forms belong to the protocol;
// the records and their checks live here so that the codec, the net session
// and the simulation share one definition.

#include <array>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

#include "defs/weather_index.hpp"
#include "sim/jetpack.hpp"
#include "sim/record_checks.hpp"
#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::sim {

struct LoadoutChoice {
    std::uint16_t index = 0;
    std::uint8_t item = 0;
    friend bool operator==(const LoadoutChoice&, const LoadoutChoice&) = default;
};

struct CombatState {
    std::uint8_t team = 0;
    std::uint16_t life = 0;
    float angle = 0.0f;
    std::uint8_t health = 0;
    float fraction = 0.0f;
    std::uint8_t weapon = 0;
    std::vector<std::uint8_t> magazine;   // one per weapon definition
    std::vector<std::uint16_t> reserve;   // as many as magazine
    std::uint16_t reload_ticks = 0;
    std::uint16_t place_cooldown = 0;
    std::uint8_t blocks = 0;
    std::uint32_t cargo = 0;
    std::uint16_t respawn_ticks = 0;
    std::uint16_t kills = 0;
    std::uint16_t deaths = 0;
    std::uint32_t aux = 0;
    std::array<std::uint8_t, 3> block_color{};
    std::uint8_t max_health = 0;
    std::uint16_t task_remaining = 0;
    std::uint16_t task_total = 0;
    std::optional<LoadoutChoice> loadout;
    std::optional<LoadoutChoice> next_loadout;
    std::optional<std::uint8_t> next_team;
    std::optional<JetpackState> action;  // the held jetpack

    // The state before the first replicated one: one zeroed magazine and
    // reserve per weapon definition, full fraction, everything else zero
    // or absent.
    static CombatState initial(std::size_t weapon_count);

    friend bool operator==(const CombatState&, const CombatState&) = default;
};

namespace fuse {
// Counts down and goes off at zero.
struct Timed {
    std::uint16_t remaining = 1;  // nonzero
    friend bool operator==(const Timed&, const Timed&) = default;
};
// A remotely fired charge: armed after a while, gone after its lifetime.
struct Armed {
    std::uint16_t elapsed = 0;
    std::uint32_t total = 1;  // nonzero, above elapsed
    friend bool operator==(const Armed&, const Armed&) = default;
};
}  // namespace fuse
using Fuse = std::variant<fuse::Timed, fuse::Armed>;

struct ThrownGrenade {
    std::uint32_t id = 0;
    std::uint64_t owner = 0;
    std::uint8_t team = 0;
    std::uint8_t weapon = 0;  // index among the session's weapon definitions
    world::Position position;
    std::array<float, 3> velocity{};
    Fuse fuse;
    std::uint8_t phase = 0;  // below 5
    std::optional<Anchor> anchor;
    friend bool operator==(const ThrownGrenade&, const ThrownGrenade&) = default;
};

// Supplies, recon stations and mines.
struct PlacedEquipment {
    std::uint32_t id = 0;
    std::uint64_t owner = 0;
    std::uint8_t team = 0;
    std::uint8_t weapon = 0;
    world::Position position;
    std::array<float, 3> velocity{};
    float yaw = 0.0f;
    std::optional<Anchor> anchor;
    friend bool operator==(const PlacedEquipment&, const PlacedEquipment&) = default;
};

struct EmplacementState {
    std::uint32_t id = 0;
    std::uint64_t owner = 0;
    std::uint8_t team = 0;
    std::uint8_t weapon = 0;
    world::Position position;
    std::array<float, 3> velocity{};
    float yaw = 0.0f;
    float aim_yaw = 0.0f;
    float aim_pitch = 0.0f;
    std::optional<Anchor> anchor;
    friend bool operator==(const EmplacementState&, const EmplacementState&) = default;
};

struct DebrisPiece {
    std::uint32_t id = 0;
    std::uint16_t kind = 0;  // index of a tornado profile, in key order
    std::uint32_t voxel = 0;
    std::uint16_t material = 0;
    world::Position position;
    std::array<float, 3> velocity{};
    friend bool operator==(const DebrisPiece&, const DebrisPiece&) = default;
};

bool combat_state_valid(const CombatState& c) noexcept;
bool placed_equipment_valid(const PlacedEquipment& o) noexcept;
bool emplacement_state_valid(const EmplacementState& o) noexcept;
bool debris_piece_valid(const DebrisPiece& d) noexcept;
// Against the installed world and the session's weather configuration.
bool debris_admissible(const DebrisPiece& d, const world::World& world, const defs::IndexedWeather& weather) noexcept;

}  // namespace tovek::sim
