/*
 * Turns the state of one tick into single lines of `key=value` text. The projectile, equipment and
 * emplacement lines first ask the view code for a pose or position at a fraction of the tick and
 * give nothing when there is none, so a caller must expect an empty result. The combat line works
 * on two snapshots made with combat_snapshot, one from before the tick and one from after it.
 * Small private helpers print the parts that several lines share, and no function keeps state
 * between calls.
 */
#include "client/diagnostics/tick_diagnostics.hpp"

#include <variant>

#include "client/diagnostics/diagnostics_lines.hpp"
#include "core/printed_form.hpp"
#include "net/interpolation_pose.hpp"
#include "present/entity_poses.hpp"

namespace tovek::client {

using core::fixed_decimals;
namespace {

template <std::size_t N>
std::string floats(const std::array<float, N>& values) {
    std::string out;
    core::append_printed_list(out, values, [](std::string& o, float v) { core::append_printed(o, v); });
    return out;
}

std::string weapon_id(std::uint8_t index) { return core::printed_newtype("WeaponId", index); }

// The leading word tells the two kinds apart: a timed fuse with 12 left prints `Timed { remaining:
// 12 }`, while an armed one prints two counters after `Remote`.
std::string fuse_timer(const sim::Fuse& fuse) {
    if (const auto* timed = std::get_if<sim::fuse::Timed>(&fuse)) {
        return "Timed { remaining: " + std::to_string(timed->remaining) + " }";
    }
    // std::get throws when the variant holds another alternative, so a new kind of fuse needs its
    // own branch before this line.
    const auto& armed = std::get<sim::fuse::Armed>(fuse);
    return "Remote { arming: " + std::to_string(armed.elapsed) + ", remaining: " + std::to_string(armed.total) +
           " }";
}

// An absent anchor is printed through printed_option as well, so the `attachment` key is in the
// line whether or not the object is attached.
std::string attachment(const std::optional<sim::Anchor>& anchor) {
    return core::printed_option(anchor, [](const sim::Anchor& a) {
        std::string out = "SurfaceAttachment { cell: ";
        core::append_printed_list(out, a.cell, [](std::string& o, std::int64_t v) { o += std::to_string(v); });
        out += ", normal: ";
        core::append_printed_list(out, a.normal, [](std::string& o, std::int32_t v) { o += std::to_string(v); });
        return out + " }";
    });
}

// The members the equipment and emplacement lines share, up to the position.
std::string placed_head(std::string_view name, std::uint64_t tick, std::uint32_t id, std::uint64_t owner,
                        std::uint8_t team, std::uint8_t weapon, const world::Position& position) {
    std::string out(name);
    return out + " tick=" + std::to_string(tick) + " id=" + std::to_string(id) + " owner=" + std::to_string(owner) +
           " team=" + std::to_string(team) + " weapon=" + weapon_id(weapon) + " position=" + world::to_string(position);
}

}  // namespace

std::string observer_stats_line(const ObserverStats& s) {
    return std::string("observer_stats spectator=") + flag_text(s.spectator) + " unassigned=" + flag_text(s.unassigned) +
           " target=" +
           core::printed_option(s.target, [](std::uint64_t id) { return std::to_string(id); }) +
           " alive=" + flag_text(s.alive) + " eye=" + world::to_string(s.eye) + " yaw=" + core::printed(s.yaw) +
           " pitch=" + core::printed(s.pitch) + " tool=" + weapon_id(s.tool) +
           " deployable_held=" + flag_text(s.deployable_held) + " primed=" + flag_text(s.primed);
}

// The four parts are tested for presence only and one is enough. A new kind of placeable weapon
// counts only once its part is added here.
bool places_deployable(const defs::WeaponDef& w) noexcept {
    return w.supply.has_value() || w.recon.has_value() || w.mine.has_value() || w.emplacement.has_value();
}

std::optional<std::string> projectile_stats_line(std::uint64_t tick, const net::GrenadeTrack& track,
                                                 float fraction) {
    // Only the position and orientation come from this pose. Velocity, grounded, timer, weapon and
    // anchor are read from the track's current record, so they stay the same for any `fraction` of
    // one tick.
    const auto pose = present::projectile_view_pose(fraction, present::projectile_record(track));
    if (!pose) return std::nullopt;
    const sim::ThrownGrenade& g = track.current.record;
    return "projectile_stats tick=" + std::to_string(tick) + " id=" + std::to_string(g.id) +
           " position=" + world::to_string(pose->position) + " velocity=" + floats(g.velocity) +
           " orientation=" + floats(pose->rotation) + " grounded=" + flag_text(track.current.grounded) +
           " timer=" + fuse_timer(g.fuse) + " weapon=" + weapon_id(g.weapon) + " attachment=" + attachment(g.anchor);
}

std::optional<std::string> equipment_stats_line(std::string_view name, std::uint64_t tick,
                                                const net::EquipmentTrack& track, float fraction) {
    const sim::PlacedEquipment& e = track.current;
    // The position is worked out from the previous and current ones, with the anchor's presence
    // passed along. The other values printed belong to the current record and do not depend on
    // `fraction`.
    const auto position =
        present::placed_position(e.anchor.has_value(), track.previous.position, e.position, fraction);
    if (!position) return std::nullopt;
    return placed_head(name, tick, e.id, e.owner, e.team, e.weapon, *position) + " velocity=" + floats(e.velocity) +
           " yaw=" + core::printed(e.yaw) + " attachment=" + attachment(e.anchor);
}

std::optional<std::string> emplacement_stats_line(std::uint64_t tick, const net::EmplacementTrack& track,
                                                  float fraction, double render_time) {
    const sim::EmplacementState& e = track.current;
    const auto position =
        present::placed_position(e.anchor.has_value(), track.previous.position, e.position, fraction);
    if (!position) return std::nullopt;
    // The record's own aim stands unless the track's first pose is present; the length is tested
    // before that pose is looked at. The pose history is then sampled at `render_time`, a separate
    // time from the `fraction` that places the body.
    net::GunPose gun{e.aim_yaw, e.aim_pitch};
    if (track.poses.length > 0 && track.poses.poses[0].present) {
        gun = net::interpolate_emplacement_pose(track.poses, render_time);
    }
    // `base_yaw` is the record's yaw and `yaw` is the gun's; both are printed as they stand,
    // neither added to the other.
    return placed_head("emplacement_stats", tick, e.id, e.owner, e.team, e.weapon, *position) +
           " velocity=" + floats(e.velocity) + " base_yaw=" + core::printed(e.yaw) + " yaw=" + core::printed(gun.yaw) +
           " pitch=" + core::printed(gun.pitch) + " attachment=" + attachment(e.anchor);
}

// The snapshot owns its lists, so one taken before a tick keeps the old values while the tick
// changes the combat state.
CombatSnapshot combat_snapshot(std::uint8_t held_tool, const sim::CombatState& combat) {
    return CombatSnapshot{held_tool, combat.magazine, combat.reserve, combat.loadout};
}

std::optional<std::string> combat_stats_line(std::uint64_t tick, const CombatSnapshot& before,
                                             const CombatSnapshot& after, std::uint16_t reload_ticks,
                                             const sim::PlayerBody& body) {
    // Equality also covers the reserve and the loadout, which the line does not print. A tick that
    // only takes the reserve from 90 to 60 therefore still gives a line, with the same ammo as
    // before. A running reload gives one even when both snapshots match.
    if (reload_ticks == 0 && before == after) return std::nullopt;
    std::string ammo;
    core::append_printed_list(ammo, after.magazine, [](std::string& o, std::uint8_t v) { o += std::to_string(v); });
    return "combat_stats tick=" + std::to_string(tick) + " tool=" + core::printed_newtype("WeaponId", after.tool) +
           " ammo=" + ammo + " reload=" + std::to_string(reload_ticks) + " sprint=" + flag_text(body.sprinting) +
           " crouched=" + flag_text(body.crouched);
}

std::optional<std::string> step_stats_line(std::uint64_t tick, const sim::PlayerBody& body) {
    // The comparison with zero is exact, so even a tiny offset gives a line. An offset of 0.25 is
    // named `climb_stats` and one of -0.25 `descent_stats`.
    if (body.step_offset == 0.0f) return std::nullopt;
    const char* name = body.step_offset > 0.0f ? "climb_stats" : "descent_stats";
    return std::string(name) + " tick=" + std::to_string(tick) + " body=" + world::to_string(body.position) +
           " eye=" + world::to_string(sim::player_eye(body)) + " offset=" + fixed_decimals(body.step_offset, 6);
}

}  // namespace tovek::client
