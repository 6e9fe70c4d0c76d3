/*
 * Compares one frame's inputs with the identity, life and followed player stored from earlier
 * frames, and acts only on the differences. A gate comes first: until the presented subject
 * matches the current one, nothing stored is updated, so a change made meanwhile is still noticed
 * on the first frame that passes. Own identity is handled first, then own death, then the followed
 * player, whose change clears any camera move the death step has just set.
 */
#include "ui/events/view_subject.hpp"

#include <algorithm>
#include <chrono>

namespace tovek::ui::events {
namespace {

constexpr float kRespawnPitch = -0.08f;
constexpr float kDropReach = 64.0f;

void reset_view(ViewSubjectPort& port, ViewSubjectState& state, ViewEffects& v) {
    state.aim_progress = 0.0f;
    v.sprint_blend = 0.0f;
    port.reset_tool_view();
    v.recoil_yaw = v.recoil_pitch = 0.0f;
    v.recoil_shots = 0;
    v.recoil_recovery_ms = 0;
    state.transition = {};
    v.camera_kick = 0.0f;
}

// Clamps at the clock's epoch instead of going before it: with now at 200 ms and ms at 500 the
// result is the epoch, while now at 900 ms gives 400 ms.
os::MonotonicTime earlier(os::MonotonicTime now, std::uint16_t ms) {
    const auto d = std::chrono::milliseconds(ms);
    return now.time_since_epoch() >= d ? now - d : os::MonotonicTime{};
}

void forget_requests(SelectionFields& s) {
    s.team_request_state = 2;
    s.weapon_request.reset();
    s.loadout_request.reset();
}

}  // namespace

// The result is a signed height change, negative for down: ground 5 cells under the start gives
// -5. Without a world, or with no hit within reach, the body's height decides.
float drop_below(const world::World* world, const world::Position& start, const world::Position& body) {
    if (world != nullptr) {
        const world::RayCast cast = world->cast_ray_hit(start, {0.0f, -1.0f, 0.0f}, kDropReach);
        if (cast.state != world::RayCast::kNoHit) return -cast.hit.distance;
    }
    return static_cast<float>(body.difference(start)[1]);
}

void update_view_subject(ViewSubjectPort& port, const ViewSubjectInputs& in, ViewSubjectState& state,
                         const ViewSubjectTargets& out) {
    // The indicators follow the current subject every frame.
    if (out.indicators.subject != in.current_subject) out.indicators.reset_subject(in.current_subject);

    const auto& death = in.content != nullptr ? in.content->ui.death_view : std::nullopt;
    const bool gate = in.playing && in.presented && in.presented->ready &&
                      in.presented->subject == in.current_subject && in.presented->instance == in.session_instance &&
                      in.viewed_body_check && !in.operation_pending;
    if (!gate) {
        if (in.idle_or_disconnected) forget_requests(out.selection);
        if (in.cursor_captured && !in.viewed_body) port.release_cursor();
        return;
    }

    // Own identity.
    const OwnIdentity now_identity{in.joined, in.own_player, in.session_instance, in.own_generation};
    const bool changed = now_identity != state.identity;
    // A change between two states that are both not joined is neither acted on nor stored.
    if ((state.identity.joined || in.joined) && changed) {
        // Since the identities differ, equal player and instance leave only the generation to have
        // changed, for example from 4 to 5.
        const bool respawn = state.identity.joined && in.joined && state.identity.player == in.own_player &&
                             state.identity.instance == in.session_instance;
        state.identity = now_identity;
        if (!in.replay_playing) {
            out.view.view_yaw = in.own_yaw;
            out.view.view_pitch = kRespawnPitch;
        }
        if (respawn) {
            port.release_held_actions();
        } else {
            port.drop_held_inputs();
        }
        reset_view(port, state, out.view);
        out.view.subject_combat_line.clear();
        const auto& selection = in.content != nullptr ? in.content->ui.selection : std::nullopt;
        if (!respawn && !in.replay_playing && selection && selection->on_join) {
            forget_requests(out.selection);
            out.selection.current_loadout.reset();
            out.selection.confirmed_weapon.reset();
            out.selection.confirmed_grenade.reset();
            out.selection.team_choice_pending = true;
            out.selection.team_chosen = false;
            port.set_screen(Screen::Team);
            port.select_team_row(in.own_team);
        }
        // The held trigger is read from the frame's inputs, so releasing the held actions above
        // does not hide it here.
        if (respawn && !in.replay_playing && in.cursor_captured && in.window_focused && in.screen == Screen::Game &&
            in.own_alive && in.own_view && !in.sprint_active && in.primary_fire_held && in.own_weapon != nullptr &&
            in.own_weapon->primary == defs::WeaponAction::Fire && !in.own_weapon->automatic) {
            // Along the view the respawn has just given: the spawn's facing,
            // with no kick or recoil left.
            if (auto refusal = port.request_fire(out.view.view_yaw, out.view.view_pitch)) {
                out.selection.status_text = std::move(*refusal);
            }
        }
    }

    // Own death.
    if (in.own_view && in.own_generation != 0 && !in.own_alive && state.alive_last_frame) {
        port.release_held_actions();
        if (death) {
            const float drop = drop_below(in.world, in.camera_position, in.own_position);
            // While advancing, the start is set back by the whole duration, so the move is already
            // complete. The cap at 0 keeps the camera from rising: eye height 1 with drop -2.5
            // gives -1.5, but with drop -0.5 gives 0.
            state.transition = {in.advancing ? earlier(in.now, death->duration_ms) : in.now, in.camera_position,
                                std::min(death->eye_height + drop, 0.0f)};
        }
    }
    state.alive_last_frame = in.own_alive;

    // Followed subject.
    FollowedSubject next;
    if (in.following && in.followed) {
        next = {in.followed->player, in.followed->generation, static_cast<std::uint8_t>(in.followed->alive ? 1 : 0)};
    }
    // The comparison includes the alive state, so the death of the same followed player gets past
    // this return.
    if (next == state.followed) return;
    const FollowedSubject previous = state.followed;
    state.followed = next;
    out.view.camera_kick = 0.0f;
    state.aim_progress = 0.0f;
    port.reset_tool_view();
    out.view.recoil_yaw = out.view.recoil_pitch = 0.0f;
    out.view.recoil_shots = 0;
    out.view.recoil_recovery_ms = 0;
    state.transition = {};
    out.view.flash_deadline = in.now;
    // State 0 is set only from an existing followed pose, so in.followed holds a value here.
    if (next.state == 0 && death) {
        const float drop = drop_below(in.world, in.followed->eye, in.followed->position);
        // The move plays from its beginning only if this same life was seen alive on the last
        // update; switching to a player already dead shows the finished view.
        const bool watched_dying = previous.state == 1 && previous.player == next.player &&
                                   previous.generation == next.generation && !in.advancing;
        state.transition = {watched_dying ? in.now : earlier(in.now, death->duration_ms), in.followed->eye,
                            std::min(death->eye_height + drop, 0.0f)};
    }
}

}  // namespace tovek::ui::events
