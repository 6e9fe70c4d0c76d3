// Placed equipment (supplies, recon stations, mines, emplacement bases) at
// their interpolated positions, then every emplacement's gun on top with its
// own yaw and pitch.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "present/entity_poses.hpp"
#include "present/instance_pass.hpp"
#include "sim/object_records.hpp"

namespace tovek::present::detail {
namespace {

// How far the replicated centre lies above the model's base.
std::optional<float> placed_lift(const defs::WeaponDef& w) {
    // The first record present decides: a supply or recon radius wins over a projectile's, and a
    // mine or emplacement without a projectile has no lift, which the caller counts as a skip.
    if (w.supply) return w.supply->motion.radius;
    if (w.recon) return w.recon->motion.radius;
    if ((w.mine || w.emplacement) && w.projectile) return w.projectile->radius;
    return std::nullopt;
}

// Draws one base model, or adds exactly one to the skip count when the position, either list
// entry, the lift or the model is missing.
void draw_placed(Pass& pass, std::uint8_t weapon, bool resting, const world::Position& previous,
                 const world::Position& current, float yaw) {
    const PlayerPresentation& p = pass.presentation;
    const auto position = placed_position(resting, previous, current, pass.view.tick_fraction);
    if (!position || weapon >= p.weapons.size() || weapon >= p.placed_models.size()) {
        ++pass.skipped;
        return;
    }
    const auto lift = placed_lift(p.weapons[weapon]);
    if (!lift || !p.placed_models[weapon]) {
        ++pass.skipped;
        return;
    }
    Vec3f at = pass.place(*position);
    // The model is placed by its base, so a centre at height 10 with a radius of 0.5 puts it at
    // 9.5.
    at[1] -= *lift;
    pass.emit_culled(InstanceList::Scene, *p.placed_models[weapon], at, columns(rot_y(yaw)));
}

// Brings an angle into [-pi, pi). fmod keeps the sign of its dividend, so a negative remainder
// needs one more turn: -4 gives -0.858, then 5.425, then 2.283.
float wrap_angle(float a) {
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    float r = std::fmod(a + std::numbers::pi_v<float>, kTwoPi);
    if (r < 0.0f) r += kTwoPi;
    return r - std::numbers::pi_v<float>;
}

}  // namespace

void placed_sections(Pass& pass) {
    const EntityTracksView& e = pass.view.entities;
    for (const net::EquipmentTracks* store : {e.supplies, e.recon_stations, e.mines}) {
        if (store == nullptr) continue;
        for (const auto& [id, t] : store->tracks) {
            draw_placed(pass, t.current.weapon, t.current.anchor.has_value(), t.previous.position,
                        t.current.position, t.current.yaw);
        }
    }
    if (e.emplacements == nullptr) return;
    for (const auto& [id, t] : e.emplacements->tracks) {
        draw_placed(pass, t.current.weapon, t.current.anchor.has_value(), t.previous.position, t.current.position,
                    t.current.yaw);
    }
    // The guns take a second walk over the same tracks, so every base is emitted before the first
    // gun.
    const PlayerPresentation& p = pass.presentation;
    for (const auto& [id, t] : e.emplacements->tracks) {
        const std::uint8_t w = t.current.weapon;
        const auto position = placed_position(t.current.anchor.has_value(), t.previous.position, t.current.position,
                                              pass.view.tick_fraction);
        // This count is separate from the base's: an emplacement with no position adds two skips,
        // one in each walk.
        if (!position || w >= p.weapons.size() || !p.weapons[w].emplacement || w >= p.emplacement_gun_models.size() ||
            !p.emplacement_gun_models[w]) {
            ++pass.skipped;
            continue;
        }
        // Without a first gun sample there is nothing to aim by, so the gun is left out and not
        // counted as skipped.
        if (t.poses.length == 0 || !t.poses.poses[0].present) continue;
        // The gun's angles are read at their own render time, while the position above is blended
        // by the tick fraction.
        const net::GunPose gun = net::interpolate_emplacement_pose(t.poses, pass.view.emplacement_render_time);
        const defs::Vector& offset = p.weapons[w].emplacement->gun_offset;
        if (!sim::emplacement_state_valid(t.current) ||
            !std::all_of(offset.begin(), offset.end(), [](float v) { return std::isfinite(v); })) {
            continue;
        }
        // The offset turns with the base's yaw, so the pivot stays put on the base while the gun
        // swings. It starts from the replicated centre, without the lift taken off the base model.
        const Vec3f turned = turn(rot_y(t.current.yaw), offset);
        const auto pivot = position->translate({turned[0], turned[1], turned[2]});
        if (!pivot) continue;
        // The gun's yaw is used as it is, not added to the base's; the pitch turns within that
        // yaw, with its sign reversed for rot_x.
        pass.emit_culled(InstanceList::Scene, *p.emplacement_gun_models[w], pass.place(*pivot),
                         columns(mul(rot_y(wrap_angle(gun.yaw)), rot_x(-gun.pitch))));
    }
}

}  // namespace tovek::present::detail
