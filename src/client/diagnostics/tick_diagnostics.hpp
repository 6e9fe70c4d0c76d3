#pragma once
// Per-tick diagnostics records: what the player observes (every 30th
// tick), the local player's combat state on ticks that changed it, the
// viewed body's steps up and down, and each projectile, supply, mine and
// emplacement as the view shows it, in the printed forms of the other
// diagnostics lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "defs/weapon.hpp"
#include "net/entity_tracks.hpp"
#include "sim/object_records.hpp"
#include "sim/player_body.hpp"
#include "world/position.hpp"

namespace tovek::client {

// What a tick may change of the local player's combat state: the held tool,
// the ammunition (loaded and in reserve) and the tool list (the loadout).
struct CombatSnapshot {
    std::uint8_t tool = 0;
    std::vector<std::uint8_t> magazine;
    std::vector<std::uint16_t> reserve;
    std::optional<sim::LoadoutChoice> loadout;
    friend bool operator==(const CombatSnapshot&, const CombatSnapshot&) = default;
};
CombatSnapshot combat_snapshot(std::uint8_t held_tool, const sim::CombatState& combat);

// "combat_stats tick=… tool=WeaponId(n) ammo=[…] reload=… sprint=… crouched=…"
// with the state after the tick, when its reload counter runs or the tick
// changed the snapshot; nothing otherwise.
std::optional<std::string> combat_stats_line(std::uint64_t tick, const CombatSnapshot& before,
                                             const CombatSnapshot& after, std::uint16_t reload_ticks,
                                             const sim::PlayerBody& body);

// "climb_stats tick=… body=… eye=… offset=…" when the body stepped up (a
// positive step offset), "descent_stats …" when it stepped down; nothing on
// level ground.
std::optional<std::string> step_stats_line(std::uint64_t tick, const sim::PlayerBody& body);

// The observer line comes on every tick whose count (before it is
// incremented) is a multiple of this.
inline constexpr std::uint64_t kObserverLinePeriod = 30;

struct ObserverStats {
    bool spectator = false;               // the player spectates the match
    bool unassigned = false;              // the player is on no team and not spectating
    std::optional<std::uint64_t> target;  // the followed (observed) player
    bool alive = false;                   // the viewed player
    world::Position eye;                  // the camera
    float yaw = 0.0f;                     // aimed
    float pitch = 0.0f;
    std::uint8_t tool = 0;  // the viewed player's held weapon
    bool deployable_held = false;
    bool primed = false;
};
// "observer_stats spectator=… unassigned=… target=… alive=… eye=… yaw=…
// pitch=… tool=WeaponId(n) deployable_held=… primed=…".
std::string observer_stats_line(const ObserverStats& stats);

// A weapon that places an object in the world: a supply, a recon station,
// a mine or an emplacement.
bool places_deployable(const defs::WeaponDef& weapon) noexcept;

// "projectile_stats tick=… id=… position=… velocity=… orientation=…
// grounded=… timer=… weapon=… attachment=…" with the projectile's pose at
// `fraction` of the tick; nothing once its pose has ended.
std::optional<std::string> projectile_stats_line(std::uint64_t tick, const net::GrenadeTrack& track,
                                                 float fraction);

// "<name> tick=… id=… owner=… team=… weapon=… position=… velocity=… yaw=…
// attachment=…" for a supply ("supply_stats") or a mine ("mine_stats") at
// `fraction` of the tick; nothing when its position is not representable.
std::optional<std::string> equipment_stats_line(std::string_view name, std::uint64_t tick,
                                                const net::EquipmentTrack& track, float fraction);

// "emplacement_stats tick=… id=… owner=… team=… weapon=… position=…
// velocity=… base_yaw=… yaw=… pitch=… attachment=…": the gun's yaw and pitch
// at the emplacements' render time (the record's own before any pose came).
std::optional<std::string> emplacement_stats_line(std::uint64_t tick, const net::EmplacementTrack& track,
                                                  float fraction, double render_time);

}  // namespace tovek::client
