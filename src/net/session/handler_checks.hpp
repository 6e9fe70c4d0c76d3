#pragma once
// What the server sends, checked against what the session knows: the
// installed content's definitions, the installed world and the validated
// map description. Each check answers a verdict; the message handler
// decides what follows.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "map/native_decoder.hpp"
#include "net/session/session_content.hpp"
#include "protocol/objective_state.hpp"
#include "protocol/player_records.hpp"
#include "protocol/session_description.hpp"
#include "protocol/smoke_record.hpp"
#include "sim/object_records.hpp"
#include "world/world.hpp"

namespace tovek::net {

// The own player's combat record must fit the content's weapon table.
bool invalid_combat(const protocol::CombatState& combat, const SessionContent& content) noexcept;

// A player (or an observed sample, which carries the same handles) names
// an undefined team, weapon or loadout, or an engaged jetpack names no
// jetpack control of the content.
bool invalid_players(std::span<const protocol::ReplicatedPlayer> players, const SessionContent& content) noexcept;

// The players a replicated state's objects may belong to: the state's
// listed players and the own player. The ids are sorted once, so that each
// object's owner costs a search, not a scan of every player; and only when
// an object asks, so a state that lists players and owns nothing never
// sorts them. The players must outlive the check.
class StatePlayers {
public:
    StatePlayers(std::span<const protocol::ReplicatedPlayer> players, std::optional<std::uint64_t> own);
    bool names(std::uint64_t id) const noexcept;

private:
    std::span<const protocol::ReplicatedPlayer> players_;
    // Room for the ids is taken up front; they are filled and sorted on the
    // first question.
    mutable std::vector<std::uint64_t> ids_;
    mutable bool sorted_ = false;
    std::optional<std::uint64_t> own_;
};

// Thrown and placed objects: each belongs to a player of the state, passes
// the simulation's check and names a weapon that makes it.
bool invalid_grenades(std::span<const sim::ThrownGrenade> grenades, const StatePlayers& owners,
                      const SessionContent& content) noexcept;
bool invalid_supplies(std::span<const sim::PlacedEquipment> list, const StatePlayers& owners,
                      const SessionContent& content) noexcept;
bool invalid_recon_stations(std::span<const sim::PlacedEquipment> list, const StatePlayers& owners,
                            const SessionContent& content) noexcept;
bool invalid_mines(std::span<const sim::PlacedEquipment> list, const StatePlayers& owners,
                   const SessionContent& content) noexcept;
bool invalid_emplacements(std::span<const sim::EmplacementState> list, const StatePlayers& owners,
                          const SessionContent& content) noexcept;
// Smoke names a weapon that releases it and sits where that weapon's smoke
// would in this world, still alive.
bool invalid_smoke(std::span<const protocol::SmokeRecord> list, const SessionContent& content,
                   const world::World& world) noexcept;

// One entry per damageable target definition, each representable, within
// its health and, with a description, inside its bounds.
bool invalid_damageable_targets(std::span<const protocol::TargetState> targets, const SessionContent& content,
                                const map::MapDescription* description) noexcept;

// A resting object sits on its support cell: (cell y - support y) + offset y
// equals radius + 1 within 0.0001.
bool resting_height_matches(const world::Position& position, std::int64_t support_y, double radius) noexcept;

bool bounds_differ(const protocol::SessionDescription& d, const world::WorldBounds& bounds) noexcept;
// The same description digest with another length or other bounds.
bool descriptor_mismatch(const std::array<std::uint8_t, 32>& digest, std::uint64_t length,
                         const world::WorldBounds& bounds, const std::array<std::uint8_t, 32>& held_digest,
                         std::uint64_t held_length, const world::WorldBounds& held_bounds) noexcept;
// The interest box fits the world's extent on page boundaries.
bool interest_aligned(const world::TerrainBox& box, const world::TerrainCell& extent) noexcept;
// A relative cell inside the world whose voxel can be read.
bool change_cell_inside(const std::array<std::uint64_t, 3>& cell, const world::World& world) noexcept;

}  // namespace tovek::net
