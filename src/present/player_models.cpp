// Other players: six rigid body models posed from one interpolated sample,
// with the jetpack on the back, the arms, the item in hand with its world
// parts, and the marker a player carries.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "present/instance_pass.hpp"
#include "present/observed_players.hpp"
#include "sim/view_pose.hpp"

namespace tovek::present::detail {
namespace {

// Heights above the player's placed position, in standing and crouched pairs: head and torso share
// the first, the legs hang from the hip and the arms from the shoulder. outside_view gets the same
// values that draw_player places parts with, so its bound follows a change made here.
constexpr float kStandingHeight = 2.1f;
constexpr float kCrouchedHeight = 1.2f;
constexpr float kStandingHip = 1.15f;
constexpr float kCrouchedHip = 0.65f;
// The legs sit this far to either side of the middle, at -0.27 and 0.27.
constexpr float kHipHalfSpan = 0.27f;
constexpr float kStandingShoulder = 1.9999999f;
constexpr float kCrouchedShoulder = 1.1f;
// Radians added to the arms' turn about x while they are lowered.
constexpr float kLoweredArms = 0.8f;
constexpr float kDeadLift = 0.3f;
constexpr float kMarkerClearance = 0.0001f;

struct Box {
    Vec3f min{}, max{};
};

// The box in the model's own frame, unscaled and unturned. The model indexes the bounds directly,
// so callers check known_model first.
Box model_box(const Pass& pass, ModelId model) {
    const ModelLocalBounds& b = pass.frustum.bounds[model];
    return {sub(b.centre, b.half_extent), add(b.centre, b.half_extent)};
}

// The comparisons are strict, so boxes that only share a face do not overlap: 0..1 and 1..2 on one
// axis give false. A bound that is not a number also gives false.
bool overlap(const Box& a, const Box& b) {
    for (int i = 0; i < 3; ++i) {
        if (!(a.min[i] < b.max[i] && b.min[i] < a.max[i])) return false;
    }
    return true;
}

// How far from the shoulder the item in hand reaches, when it is drawn still
// (no use or priming track plays) with a model the pass knows; otherwise
// none, and the item is tested on its own.
std::optional<double> still_item_reach(const Pass& pass, const PlayerPose& pose) {
    const PlayerPresentation& p = pass.presentation;
    if (!pose.alive || pose.held_weapon >= p.weapons.size() || pose.held_weapon >= p.weapon_models.size()) {
        return std::nullopt;
    }
    // With both counts non-zero draw_player may move the item along a track, and this fixed
    // distance would no longer hold.
    if (pose.action_remaining != 0 && pose.action_duration != 0) return std::nullopt;
    const defs::WeaponDef& w = p.weapons[pose.held_weapon];
    const ModelId model = p.weapon_models[pose.held_weapon];
    if (!pass.known_model(model)) return std::nullopt;
    // The same origin draw_player gives the item relative to the shoulder, before the arms turn
    // it. Turning keeps its length, so one distance serves every pitch and yaw; the two
    // expressions must stay alike.
    const Vec3f o = sub(w.held.offset, scale(w.held.pivot, w.held.scale));
    const double x = o[0], y = o[1], z = o[2];
    const double reach = std::sqrt(x * x + y * y + z * z) + pass.frustum.model_reach(model, w.held.scale);
    if (!std::isfinite(reach)) return std::nullopt;
    return reach;
}

// What the grouped test found: the head, torso, legs and arms (and the item
// in hand, when `item` is set) all lie outside the view, so none is tested
// on its own. Most players of a crowded session are. Made only where each
// part's own test would be made (its model known, every angle a number, so
// every basis a rotation), so what is drawn and what is counted as skipped
// stay the same.
struct OutsideView {
    bool body = false;
    bool item = false;
};

// Tests one sphere around the body's origin in place of one test for each part. No answer, or a
// sphere that may touch the view, leaves both flags false and the parts go through their own
// tests.
OutsideView outside_view(const Pass& pass, const BodyModels& set, ModelId torso, ModelId leg, const Vec3f& at,
                         const PlayerPose& pose, float head_height, float hip_height, float shoulder_height) {
    for (const ModelId m : {set.head, torso, leg, set.arms}) {
        if (!pass.known_model(m)) return {};
    }
    if (!std::isfinite(pose.yaw) || !std::isfinite(pose.pitch) || !std::isfinite(pose.stride[0]) ||
        !std::isfinite(pose.stride[1])) {
        return {};
    }
    const Frustum& f = pass.frustum;
    // A bound that is not a number would drop out of a maximum unseen.
    double reach = 0.0;
    // Each entry is a part's distance from the origin plus its model's reach. For the legs the two
    // offsets are simply added: standing, 0.27 + 1.15 = 1.42, more than the true 1.18, so the
    // bound can only be too wide.
    for (const double r : {head_height + f.model_reach(set.head), head_height + f.model_reach(torso),
                           kHipHalfSpan + hip_height + f.model_reach(leg), shoulder_height + f.model_reach(set.arms)}) {
        if (!std::isfinite(r)) return {};
        reach = std::max(reach, r);
    }
    const auto item = still_item_reach(pass, pose);
    if (item) reach = std::max(reach, shoulder_height + *item);
    if (!f.excludes_reach(at, reach)) return {};
    // The item may be left out only if its reach went into the sphere; otherwise it still needs
    // its own test.
    return {true, item.has_value()};
}

// Places everything for one pose. An unknown team or loadout drops the whole player as a single
// skip; later failures cost only the part concerned.
void draw_player(Pass& pass, const PlayerPose& pose) {
    const PlayerPresentation& p = pass.presentation;
    if (pose.team >= p.teams.size()) {
        ++pass.skipped;
        return;
    }
    const BodyModels* set = &p.body_models;
    if (pose.loadout) {
        if (*pose.loadout >= p.loadout_body_models.size()) {
            ++pass.skipped;
            return;
        }
        set = &p.loadout_body_models[*pose.loadout];
    }
    const bool alive = pose.alive;
    const bool crouched = pose.crouched;
    Vec3f P = pass.place(pose.position);
    // Kept before the lift for the dead, because carried markers are placed from here.
    const Vec3f feet = P;
    if (!alive) P[1] += kDeadLift;
    Matrix3 R = rot_y(pose.yaw);
    // A quarter turn about the body's own z axis lays it on its side, still facing by its yaw.
    if (!alive) R = mul(R, rot_z(std::numbers::pi_v<float> / 2));
    const Basis body = columns(R);
    const float h = crouched ? kCrouchedHeight : kStandingHeight;
    const float l = crouched ? kCrouchedHip : kStandingHip;
    const Vec3f team = pass.team_colour(pose.team);
    const InstanceTint body_tint = p.player_black_key ? InstanceTint{team, true} : InstanceTint{};
    const ModelId torso = crouched ? set->crouched_torso : set->torso;
    const ModelId leg = crouched ? set->crouched_leg : set->leg;

    // The jetpack, when worn: its weapon's model on the torso's back face.
    const defs::WeaponDef* jetpack = nullptr;
    // An index out of range, or a weapon with no jetpack record, means no jetpack and no skip.
    if (pose.jetpack_equipped && pose.jetpack_weapon < p.weapons.size() && p.weapons[pose.jetpack_weapon].jetpack) {
        jetpack = &p.weapons[pose.jetpack_weapon];
    }
    std::optional<Vec3f> jetpack_origin;
    if (jetpack != nullptr) {
        if (!pass.known_model(torso) || pose.jetpack_weapon >= p.weapon_models.size() ||
            !pass.known_model(p.weapon_models[pose.jetpack_weapon])) {
            ++pass.skipped;
            // Clearing the pointer keeps the rule that the drawing below relies on: a jetpack
            // still set here has an origin. It also leaves the markers unshifted.
            jetpack = nullptr;
        } else {
            // Mounted in the body's own frame, which the instance then turns
            // and places like the torso.
            const Box t = model_box(pass, torso);
            constexpr sim::PoseFrame body_frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            jetpack_origin =
                sim::mount_pose_on_box(body_frame, crouched, defs::HitBox{t.min, t.max}, jetpack->jetpack->mount).origin;
        }
    }

    // Markers this player carries.
    if (pass.markers_prepared && pass.view.objective_state != nullptr && pass.presentation.ui.markers) {
        const defs::MarkerUi& ui = *pass.presentation.ui.markers;
        const auto& flags = pass.view.objectives->marker_shown;
        // The comparison looks at the player alone, so the zero index is a filler and the range
        // holds every marker this player carries. It needs the order player_section sorts the list
        // into.
        const auto carried = std::equal_range(pass.carried_markers.begin(), pass.carried_markers.end(),
                                              std::pair{pose.player, std::size_t{0}},
                                              [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto c = carried.first; c != carried.second; ++c) {
            const std::size_t i = c->second;
            if (i >= flags.size() || flags[i] == 0) continue;
            Vec3f o = crouched ? ui.crouched_attached_offset : ui.attached_offset;
            // Both boxes are built in the body's unturned frame, so they can be compared axis by
            // axis before the yaw is applied.
            if (jetpack_origin && i < p.marker_models.size() && pass.known_model(p.marker_models[i])) {
                const float k = jetpack->jetpack->mount.scale;
                const Box jm = model_box(pass, p.weapon_models[pose.jetpack_weapon]);
                const Box jet{add(*jetpack_origin, scale(jm.min, k)), add(*jetpack_origin, scale(jm.max, k))};
                const Box mm = model_box(pass, p.marker_models[i]);
                const Box marker{add(o, mm.min), add(o, mm.max)};
                // Moves the marker along z until its far face clears the jetpack's near one. With
                // the marker reaching 0.5 and the jetpack starting at 0.3, it moves by 0.2001 and
                // ends at 0.2999.
                if (overlap(jet, marker)) o[2] -= marker.max[2] - (jet.min[2] - kMarkerClearance);
            }
            // Yaw only: the marker stays upright even when its carrier lies dead.
            const Matrix3 upright = rot_y(pose.yaw);
            // Stored by marker index, not emitted here; the index is in range because
            // player_section lists no marker beyond this array.
            pass.markers[i] = {true, add(feet, turn(upright, o)), columns(upright)};
        }
    }

    // Head, torso and legs.
    const float shoulder = crouched ? kCrouchedShoulder : kStandingShoulder;
    const OutsideView outside = outside_view(pass, *set, torso, leg, P, pose, h, l, shoulder);
    if (!outside.body) {
        pass.emit_culled(InstanceList::Scene, set->head, add(P, turn(R, {0, h, 0})), body, body_tint);
        pass.emit_culled(InstanceList::Scene, torso, add(P, turn(R, {0, h, 0})), body, body_tint);
        // The side's sign mirrors the legs, so they swing against each other: a second stride
        // value of 0.4 turns one by 0.4 about x and the other by -0.4. A dead player's legs keep
        // the body's basis.
        for (const float s : {-1.0f, 1.0f}) {
            const Vec3f at = add(P, turn(R, {s * kHipHalfSpan, l, 0}));
            const Basis swing =
                alive ? columns(mul(R, mul(rot_z(s * pose.stride[0]), rot_x(-s * pose.stride[1])))) : body;
            pass.emit_culled(InstanceList::Scene, leg, at, swing, body_tint);
        }
    }

    // Jetpack.
    if (jetpack != nullptr) {
        // The jetpack is not part of the grouped test, so it is culled on its own even when the
        // body is outside the view.
        const float k = jetpack->jetpack->mount.scale;
        pass.emit_culled(InstanceList::Scene, p.weapon_models[pose.jetpack_weapon], add(P, turn(R, *jetpack_origin)),
                         columns(R, k));
    }

    // Arms.
    const Vec3f Q = add(P, turn(R, {0, shoulder, 0}));
    // Pitch is subtracted from the lowered angle: at a pitch of 0.3 the arms turn by -0.3 when
    // raised and by 0.5 when lowered. The item below shares this matrix and so follows the arms.
    const Matrix3 Ra = alive ? mul(R, rot_x((pose.arms_lowered ? kLoweredArms : 0.0f) - pose.pitch)) : R;
    if (!outside.body) pass.emit_culled(InstanceList::Scene, set->arms, Q, columns(Ra), body_tint);

    // The item in hand.
    if (!alive) return;
    if (pose.held_weapon >= p.weapons.size() || pose.held_weapon >= p.weapon_models.size()) {
        ++pass.skipped;
        return;
    }
    const defs::WeaponDef& w = p.weapons[pose.held_weapon];
    // An empty hand is a normal state here, so it is not counted as a skip.
    if (held_item_stocked(w) && !pose.item_in_hand) return;
    // Taking off the scaled pivot puts the model's pivot point at the held offset: with offset
    // 0.5, pivot 2 and scale 0.1 the origin is 0.3, and the pivot lands at 0.3 + 0.2 = 0.5.
    Vec3f item_origin = add(Q, turn(Ra, sub(w.held.offset, scale(w.held.pivot, w.held.scale))));
    Basis item = columns(Ra, w.held.scale);
    // The duration is a divisor below, so zero must not get through.
    if (pose.action_remaining != 0 && pose.action_duration != 0) {
        const bool use = w.mechanism == defs::WeaponMechanism::Utility &&
                         (w.treatment || (w.repair && w.repair->health != 0));
        const std::optional<defs::ChargeDef>& track = use ? w.use_animation : w.prime_animation;
        if (track) {
            // Counts up as the remaining time runs down: 15 of 60 left gives 0.75. The minimum
            // keeps a remainder longer than the duration at 0, not below it.
            const float progress = 1.0f - static_cast<float>(std::min(pose.action_remaining, pose.action_duration)) /
                                              static_cast<float>(pose.action_duration);
            if (const auto key = sample_tool_track(track->frames, progress)) {
                // A hidden key ends the drawing here, so the item's world parts vanish with it.
                if (!key->visible) return;
                // Keys are taken relative to the weapon's view offset and angles, so a key equal
                // to those leaves the held item where it was.
                item_origin = add(item_origin, turn(Ra, sub(key->offset, w.view.offset)));
                item = compose(item, columns(rotation_zyx(sub(key->angles, w.view.angles))));
            }
        }
    }
    const ModelId model = p.weapon_models[pose.held_weapon];
    InstanceTint tint;
    if (w.colorize) {
        const auto brightest = pass.brightest(model);
        // Scales the block colour by the model's brightest value: 64 over a brightest of 128 gives
        // 0.5, and 255 gives about 1.99, so a tint may exceed 1. Values under 2 divide by 1, which
        // also avoids zero.
        const float d = !brightest ? 255.0f : (*brightest < 2 ? 1.0f : static_cast<float>(*brightest));
        tint.colour = {pose.block_color[0] / d, pose.block_color[1] / d, pose.block_color[2] / d};
    }
    if (!outside.item) pass.emit_culled(InstanceList::Scene, model, item_origin, item, tint);

    // The world parts are culled one by one even when the item was left out, since its reach does
    // not cover them.
    if (pose.held_weapon >= p.view_part_models.size()) return;
    const auto& part_models = p.view_part_models[pose.held_weapon];
    const std::size_t parts = std::min(w.view.parts.size(), part_models.size());
    for (std::size_t j = 0; j < parts; ++j) {
        const defs::ViewPart& part = w.view.parts[j];
        if (!part.world) continue;
        const sim::PoseFrame local = sim::pivot_pose(part, {0, 0, 0}, {0, 0, 0});
        // Going through the item's basis gives each part the item's scale and any movement from
        // the track.
        const Vec3f at = add(item_origin, along(item, local.origin));
        const Basis frame = compose(item, Basis{local.x, local.y, local.z});
        pass.emit_culled(InstanceList::Scene, part_models[j], at, frame,
                         part.player_color ? InstanceTint{team, true} : InstanceTint{});
    }
}

}  // namespace

// Lists the carried markers first, then draws each used slot that has a pose; draw_player looks
// its markers up in that list.
void player_section(Pass& pass) {
    const PlayerWindow& window = pass.window;
    pass.carried_markers.clear();
    if (pass.markers_prepared && pass.view.objective_state != nullptr) {
        const auto& carriers = pass.view.objective_state->marker_carriers;
        // Stops at the shorter of the two lists, so each index kept is valid for the pass's
        // markers.
        for (std::size_t i = 0; i < carriers.size() && i < pass.markers.size(); ++i)
            pass.carried_markers.emplace_back(carriers[i], i);
        std::sort(pass.carried_markers.begin(), pass.carried_markers.end());
    }
    for (const net::PlayerSampleRing& slot : window.players) {
        if (!slot.used) continue;
        const auto pose = interpolate_observed_entity(slot, window.render_time);
        if (!pose) continue;
        if (!window.playing || window.overview_camera) continue;
        // The player whose view is being shown is not drawn as a body.
        if (window.viewed_player == pose->player) continue;
        draw_player(pass, *pose);
    }
}

}  // namespace tovek::present::detail
