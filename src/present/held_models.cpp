// Projectiles in flight or at rest, and the first-person tool with its
// animated parts and the muzzle flash.

#include <algorithm>
#include <cmath>
#include <limits>

#include "present/instance_pass.hpp"
#include "present/entity_poses.hpp"
#include "sim/view_pose.hpp"

namespace tovek::present::detail {
namespace {

// The rotation of a unit quaternion (x, y, z, w), as rows.
Matrix3 quaternion_matrix(const Quat& q) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // q has to be of unit length, since nothing here normalises it. (0, 0, 0, 1) gives the
    // identity and (0, 1, 0, 0) a half turn about y.
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
             {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
             {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
}

struct ProjectileView {
    ProjectilePose pose;
    std::uint64_t owner = 0;
    bool resting = false;
    bool grounded = false;
};

std::optional<ProjectileView> projectile_at(const net::GrenadeTrack& track, float fraction) {
    const ProjectileRecord r = projectile_record(track);
    const auto pose = projectile_view_pose(fraction, r);
    if (!pose) return std::nullopt;
    return ProjectileView{*pose, track.current.record.owner, r.resting, track.current.grounded};
}

}  // namespace

// Walks the tracks twice: the first walk finds the throw to hide, the second draws. Both ask
// projectile_at with the same fraction, so the sequence found in the first can be matched in the
// second.
void projectile_section(Pass& pass) {
    const net::GrenadeTracks* tracks = pass.view.entities.projectiles;
    if (tracks == nullptr) return;
    const PlayerPresentation& p = pass.presentation;
    const float fraction = pass.view.tick_fraction;

    // The viewer's newest throw of the held weapon stays hidden while it is
    // still at the hand (the first-person tool shows it).
    std::optional<std::uint32_t> newest;
    float radius = 0.0f;
    if (pass.view.tool_motion.use_progress > 0.0f && pass.view.viewed_player &&
        pass.view.selected_weapon < p.weapons.size()) {
        // The wrapped difference orders sequences across the end of the range: 2 minus 4294967295
        // is 3, so 2 counts as newer.
        for (const auto& [id, track] : tracks->tracks) {
            const auto v = projectile_at(track, fraction);
            if (!v || v->owner != *pass.view.viewed_player || v->pose.kind != pass.view.selected_weapon) continue;
            // Sequences wrap: the newer one is ahead by a non-negative
            // signed difference, and on equal ones the later projectile wins.
            if (!newest || static_cast<std::int32_t>(v->pose.sequence - *newest) >= 0) newest = v->pose.sequence;
        }
        // How far from the camera the throw must be before it shows: the size of the weapon's view
        // offset on z, so -0.7 gives 0.7, while 0.2 is raised to 0.4.
        radius = std::clamp(std::fabs(p.weapons[pass.view.selected_weapon].view.offset[2]), 0.4f, 1.0f);
    }

    for (const auto& [id, track] : tracks->tracks) {
        const auto v = projectile_at(track, fraction);
        if (!v) continue;
        if (newest && v->pose.sequence == *newest) {
            const world::Vec3d d = v->pose.position.relative_to(pass.view.camera.cell);
            float sq = 0.0f;
            for (int i = 0; i < 3; ++i) {
                const float c = static_cast<float>(d[i]) - pass.view.camera.offset[i];
                sq += c * c;
            }
            if (sq < radius * radius) continue;
        }
        const std::uint8_t w = v->pose.kind;
        if (w >= p.weapons.size() || w >= p.projectile_models.size() || !p.weapons[w].projectile) {
            ++pass.skipped;
            continue;
        }
        const defs::WeaponDef& weapon = p.weapons[w];
        ModelId model = p.projectile_models[w];
        // A short table or an empty entry is not an error here: the flying model is kept.
        if (v->resting && w < p.thrown_models.size() && p.thrown_models[w]) model = *p.thrown_models[w];
        if (!pass.known_model(model)) {
            ++pass.skipped;
            continue;
        }
        const Vec3f base = pass.place(v->pose.position);
        Vec3f at = base;
        const Matrix3 B = quaternion_matrix(v->pose.rotation);
        const float rho = weapon.projectile->radius;
        const bool adhesive = v->resting && weapon.throwing && weapon.throwing->terrain_adhesion;
        if (weapon.surface_charge || adhesive) {
            // The third column of B is the model's z axis after rotation; the model is drawn one
            // radius back along it from the projectile's position.
            at = sub(at, scale({B[0][2], B[1][2], B[2][2]}, rho));
        }
        // Row 1 of B turns a vertex into its height, so m is the lowest point of the turned model.
        // That point is set one radius below the projectile's position: base 5, rho 0.2 and m
        // -0.35 give 5.15, and the lowest point lies at 4.8. A measure that is not finite leaves
        // the height alone.
        if (!v->resting && v->grounded) {
            // Over the model's distinct positions, measured at install: the
            // same least height as over every vertex.
            const float m = p.model_measures.least_along(model, {B[1][0], B[1][1], B[1][2]});
            if (std::isfinite(m)) at[1] = base[1] - rho - m;
        }
        pass.emit(InstanceList::Scene, model, at, columns(B));
    }
}

// Draws the tool first, then its parts, then the flash, all in the frame T and B from
// first_person_tool_pose. An early return also drops whatever would have followed.
void held_tool_section(Pass& pass) {
    const PresentationView& view = pass.view;
    const PlayerPresentation& p = pass.presentation;
    if (!view.alive || !view.viewed_player) return;
    const std::uint8_t w = view.selected_weapon;
    if (w >= p.weapons.size() || w >= p.sight_entries.size()) {
        ++pass.skipped;
        return;
    }
    const defs::WeaponDef& W = p.weapons[w];
    const HeldToolMotion& motion = view.tool_motion;
    const bool sight_mode = p.sight_entries[w].has_value() && motion.zoom >= 0.5f;
    ModelId tool = 0;
    std::span<const defs::ViewPart> parts;
    std::span<const ModelId> part_models;
    if (sight_mode) {
        if (!W.view.sight) {
            ++pass.skipped;
            return;
        }
        tool = p.sight_entries[w]->model;
        parts = W.view.sight->parts;
        part_models = p.sight_entries[w]->part_models;
    } else {
        if (w >= p.weapon_models.size() || w >= p.view_part_models.size()) {
            ++pass.skipped;
            return;
        }
        tool = p.weapon_models[w];
        parts = W.view.parts;
        part_models = p.view_part_models[w];
    }
    const auto pose = first_person_tool_pose(W, motion, view.held_item_available, view.camera.offset,
                                             view.camera_forward);
    if (!pose) return;
    const Vec3f T = pose->translation;
    const Basis& B = pose->basis;
    if (!pass.known_model(tool)) {
        ++pass.skipped;
        return;
    }
    InstanceTint tint;
    if (W.colorize) {
        const auto brightest = pass.brightest(tool);
        // Dividing by the brightest byte lets the model's brightest colour reach the block colour:
        // 128 over 200 is 0.64, and 200 times 0.64 is 128. A black model divides by 1 instead of
        // 0, and one without a measure by 255.
        const float d = !brightest ? 255.0f : (*brightest == 0 ? 1.0f : static_cast<float>(*brightest));
        tint.colour = {view.block_color[0] / d, view.block_color[1] / d, view.block_color[2] / d};
    }
    pass.emit(InstanceList::Held, tool, T, B, tint);

    const std::size_t count = std::min(parts.size(), part_models.size());
    for (std::size_t j = 0; j < count; ++j) {
        const defs::ViewPart& part = parts[j];
        TrackSample key;
        // Returns whether the track is still running, even when the sample is empty and key keeps
        // its default. With 30 ticks the track lasts 0.5 s, so phase 0.2 samples it at 0.4; from
        // phase 0.5 on it has ended.
        auto timed = [&](const std::optional<defs::ChargeDef>& track, float phase) {
            if (!track) return false;
            const float seconds = static_cast<float>(track->ticks) * (1.0f / 60.0f);
            if (!(seconds > phase)) return false;
            if (const auto s = sample_tool_track(track->frames, phase / seconds)) key = *s;
            return true;
        };
        // A running reload wins; the fire track is looked at only when there is none.
        if (!timed(part.reload, motion.phase_b)) timed(part.fire, motion.phase_a);
        if (!key.visible) continue;
        const sim::PoseFrame local = sim::pivot_pose(part, key.offset, key.angles);
        // The part's frame is relative to the tool, so its origin and axes go through B before T
        // is added.
        pass.emit_known(InstanceList::Held, part_models[j], add(T, along(B, local.origin)),
                        compose(B, Basis{local.x, local.y, local.z}),
                        part.player_color ? InstanceTint{view.team_tint, true} : InstanceTint{});
    }

    const bool firearm = W.mechanism == defs::WeaponMechanism::Hitscan ||
                         W.mechanism == defs::WeaponMechanism::Ballistic || W.launcher.has_value();
    if (!motion.muzzle_flash || !firearm) return;
    Vec3f o{};
    if (sight_mode) {
        o = p.sight_entries[w]->flash_offset;
    } else if (w < p.muzzle_offsets.size()) {
        o = p.muzzle_offsets[w];
    } else {
        ++pass.skipped;
        return;
    }
    // Scaling the axes alone changes the flash's size about its own origin and leaves that origin
    // in place.
    const float k = W.view.flash_scale;
    pass.emit_known(InstanceList::Held, p.muzzle_model, add(T, along(B, o)),
                    Basis{scale(B[0], k), scale(B[1], k), scale(B[2], k)});
}

}  // namespace tovek::present::detail
