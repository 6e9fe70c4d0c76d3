// What the player sees between two ticks: the frame's tick fraction, the
// viewed subject's interpolated look angles, the zoom of an aimed weapon and
// the frame's camera with its death fall, walk bob and landing dip. All are
// reads of the application's state.

#include <algorithm>
#include <cmath>

#include "client/app/app.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/presentation/presentation_frame.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/presentation/presentation_state.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/frame/tick_driver.hpp"
#include "defs/canonical.hpp"
#include "frontend/replay_menus.hpp"
#include "net/session/session_record.hpp"

namespace tovek::client {

float App::render_tick_fraction() const {
    if (replay_playing()) {
        // A paused replay shows the moment it was paused at; one at the end
        // of its records shows its last tick whole.
        if (sessions_->session.record().playback.paused && !menus_->replay_menus->complete()) {
            return menus_->replay_menus->replay_fraction().value_or(1.0f);
        }
        if (const auto f = sessions_->session.replay_tick_fraction(now())) return std::clamp(*f, 0.0f, 1.0f);
        return 1.0f;
    }
    // The wall time since the last idle step plus the backlog it left.
    return shell_->tick_driver().clock().tick_fraction(span_between(shell_->tick_driver().last_idle(), now()));
}

void App::note_replay_angles() {
    if (!replay_playing()) {
        present_->forget_replay_angles();
        return;
    }
    const net::PlaybackState& p = sessions_->session.record().playback;
    present_->note_replay_angles(p.last_input_tick, LookAngles{p.last_input.yaw, p.last_input.pitch});
}

std::optional<LookAngles> App::replay_view_angles(float fraction) const {
    if (!replay_playing()) return std::nullopt;
    const sim::TickInput& input = sessions_->session.record().playback.last_input;
    return present_->replay_angles(LookAngles{input.yaw, input.pitch}, fraction);
}

LookAngles App::interpolated_view_angles() const {
    const float f = render_tick_fraction();
    if (playing() && sessions_->session.record().view == net::view_observing) {
        if (const auto observed = sessions_->session.observed_sample(f)) return {observed->yaw, observed->pitch};
    }
    if (const auto replayed = replay_view_angles(f)) return *replayed;
    return {wrap_yaw(present_->look.yaw + present_->motion.view_offset[0]),
            clamp_pitch(present_->look.pitch + present_->motion.kick + present_->motion.view_offset[1])};
}

float App::interpolated_view_yaw() const { return interpolated_view_angles().yaw; }
float App::interpolated_view_pitch() const { return interpolated_view_angles().pitch; }

const defs::WeaponDef* App::viewed_weapon() const { return sessions_->session.weapon_def(sessions_->session.viewed_weapon_index()); }

float App::view_zoom() const {
    const defs::WeaponDef* weapon = viewed_weapon();
    if (weapon == nullptr || !weapon->aim) return 1.0f;
    return client::view_zoom(weapon->aim->fov_scale, interpolated_aim_progress());
}

float App::interpolated_aim_progress() const {
    return interpolate_progress(present_->motion.aim_previous, present_->motion.aim_progress, render_tick_fraction());
}

std::optional<OverviewView> App::overview_view() const {
    // Nobody to view is the frame's subjectless case, decided in one place.
    if (!playing() || current_view_subject().kind != ViewKind::None) return std::nullopt;
    if (!display_->renderer || !display_->has_window()) return std::nullopt;
    const auto& world = sessions_->session.record().world;
    const auto region = sessions_->session.map_region();
    if (!world || !region) return std::nullopt;
    const window::Size size = display_->window().inner_size();
    const double aspect = static_cast<double>(size.height) / static_cast<double>(size.width);
    return region_overview(*world, *region, aspect, screens_->settings.fov);
}

CameraView App::camera_view(float fraction, const std::optional<OverviewView>& overview) const {
    const LookAngles aimed = aimed_view_angles();
    CameraView v;
    v.yaw = aimed.yaw;
    v.pitch = aimed.pitch;
    if (overview) {
        // The map from above: no death fall and no bob.
        v.eye = overview->eye;
        v.forward = kOverviewForward;
        return v;
    }
    v.eye = sessions_->session.camera_position(fraction);
    if (const auto death = death_camera()) {
        // A fall that leaves the coordinate range keeps the live eye, which
        // the frame then does not draw from.
        if (death->eye) {
            v.eye = *death->eye;
        } else {
            v.usable = false;
        }
        v.pitch = clamp_pitch(v.pitch + death->pitch_added);
        v.roll = death->roll;
    }
    v.forward = forward_vector(v.yaw, v.pitch);
    if (playing() && viewed_player_alive()) {
        const float lift = present_->motion.eye_lift(screens_->settings.camera_bob);
        if (const auto moved = v.eye.translate({0.0, static_cast<double>(lift), 0.0})) {
            v.eye = *moved;
        } else {
            v.usable = false;
        }
    }
    return v;
}

std::optional<std::pair<float, float>> App::sight_sway() const {
    const net::SessionRecord& r = sessions_->session.record();
    if (!playing() || r.view != net::view_own || r.own_player.spawn_counter == 0) return std::nullopt;
    const defs::WeaponDef* weapon = sessions_->session.weapon_def(r.own_player.held_tool);
    return sight_sway_offsets(present_->motion.aim_progress, &r.body, weapon, view_aim_probe());
}

float App::view_aim_probe() const {
    const net::SessionRecord& r = sessions_->session.record();
    const defs::WeaponDef* weapon = sessions_->session.weapon_def(sessions_->session.viewed_weapon_index());
    return client::view_aim_probe(r.world ? &*r.world : nullptr, sessions_->session.viewed_body(), weapon,
                                  interpolated_view_angles(), present_->motion.aim_progress);
}

LookAngles App::aimed_view_angles() const {
    const LookAngles view = interpolated_view_angles();
    const auto sway = sight_sway();
    return sway ? aimed_angles(view, *sway) : view;
}

float App::aimed_view_yaw() const { return aimed_view_angles().yaw; }
float App::aimed_view_pitch() const { return aimed_view_angles().pitch; }

Instant App::presentation_now() const {
    const Instant clock = now();
    const net::PlaybackState& p = sessions_->session.playback();
    if (!replay_playing() || !p.clock) return clock;
    const core::u128 position = p.clock->position(clock, !p.paused).total_nanos();
    // A recording's clock may run past what an instant can hold: it then
    // stands at the last instant, as deadlines added to it saturate.
    const auto room = Instant::max() - p.clock->origin;
    Instant at = Instant::max();
    if (room.count() >= 0 && position <= static_cast<core::u128>(room.count())) {
        at = p.clock->origin + std::chrono::nanoseconds(static_cast<std::int64_t>(position));
    }
    // The clock steps back when it is held; the presentation does not.
    return present_->replay_presentation_instant(at);
}

bool App::viewed_player_alive() const {
    const net::SessionRecord& r = sessions_->session.record();
    if (r.view == net::view_own) return r.own_player.alive;
    if (r.view == net::view_observing) {
        const auto newest = sessions_->session.latest_observed_state();
        return newest && newest->alive;
    }
    return false;
}

std::optional<DeathCamera> App::death_camera() const {
    if (!playing() || !present_->view_subject.transition.start || !present_->installed || present_->installed->player() == nullptr) {
        return std::nullopt;
    }
    const auto& death = present_->installed->player()->ui.death_view;
    if (!death || viewed_player_alive()) return std::nullopt;
    return death_camera_pose(present_->view_subject.transition, *death, presentation_now());
}

}  // namespace tovek::client
