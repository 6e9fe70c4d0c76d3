// What the player sees between two ticks: the frame's tick fraction, the
// viewed subject's interpolated look angles, the zoom of an aimed weapon and
// the frame's camera with its death fall, walk bob and landing dip. All are
// reads of the application's state.

#include <algorithm>
#include <cmath>

#include "client/app.hpp"
#include "net/session/session_record.hpp"

namespace tovek::client {

float App::render_tick_fraction() const {
    if (replay_playing()) {
        // A paused replay shows the moment it was paused at; one at the end
        // of its records shows its last tick whole.
        if (session_.record().playback.paused && !replay_menus_->complete()) {
            return replay_menus_->replay_fraction().value_or(1.0f);
        }
        if (const auto f = session_.replay_tick_fraction(now())) return std::clamp(*f, 0.0f, 1.0f);
        return 1.0f;
    }
    return client::render_tick_fraction(span_between(ticks_driver_.last_idle(), now()), ticks_driver_.clock().backlog);
}

void App::note_replay_angles() {
    if (!replay_playing()) {
        replay_angles_seen_.reset();
        replay_previous_angles_.reset();
        return;
    }
    const net::PlaybackState& p = session_.record().playback;
    const LookAngles current{p.last_input.yaw, p.last_input.pitch};
    if (replay_angles_seen_ && replay_angles_seen_->first == p.last_input_tick) {
        replay_angles_seen_->second = current;
        return;
    }
    if (replay_angles_seen_) replay_previous_angles_ = replay_angles_seen_->second;
    replay_angles_seen_ = std::pair{p.last_input_tick, current};
}

std::optional<LookAngles> App::replay_view_angles(float fraction) const {
    if (!replay_playing()) return std::nullopt;
    const sim::TickInput& input = session_.record().playback.last_input;
    const LookAngles current{input.yaw, input.pitch};
    return interpolate_angles(replay_previous_angles_.value_or(current), current, fraction);
}

LookAngles App::interpolated_view() const {
    const float f = render_tick_fraction();
    if (playing() && session_.record().view == net::view_observing) {
        if (const auto observed = session_.observed_sample(f)) return {observed->yaw, observed->pitch};
    }
    if (const auto replayed = replay_view_angles(f)) return *replayed;
    return {wrap_yaw(look_.yaw + motion_.view_offset[0]),
            clamp_pitch(look_.pitch + motion_.kick + motion_.view_offset[1])};
}

const defs::WeaponDef* App::viewed_weapon() const { return session_.weapon_def(session_.viewed_weapon_index()); }

float App::view_zoom() const {
    const defs::WeaponDef* weapon = viewed_weapon();
    if (weapon == nullptr || !weapon->aim) return 1.0f;
    const float f = render_tick_fraction();
    return client::view_zoom(weapon->aim->fov_scale, interpolate_progress(motion_.aim_previous, motion_.aim_progress, f));
}

std::optional<OverviewView> App::overview_view() const {
    // Nobody to view is the frame's subjectless case, decided in one place.
    if (!playing() || current_view_subject().kind != ViewKind::None) return std::nullopt;
    if (!renderer_ || !window_) return std::nullopt;
    const auto& world = session_.record().world;
    const auto region = session_.map_region();
    if (!world || !region) return std::nullopt;
    const window::Size size = window_->inner_size();
    const double aspect = static_cast<double>(size.height) / static_cast<double>(size.width);
    return region_overview(*world, *region, aspect, settings_.fov);
}

CameraView App::camera_view(float fraction, const std::optional<OverviewView>& overview) const {
    const net::SessionRecord& r = session_.record();
    const LookAngles aimed = aimed_look();
    CameraView v;
    v.yaw = aimed.yaw;
    v.pitch = aimed.pitch;
    if (overview) {
        // The map from above: no death fall and no bob.
        v.eye = overview->eye;
        v.forward = kOverviewForward;
        return v;
    }
    v.eye = session_.camera_position(fraction);
    if (const auto death = death_camera()) {
        v.eye = death->eye;
        v.pitch = clamp_pitch(v.pitch + death->pitch_added);
        v.roll = death->roll;
    }
    v.forward = forward_vector(v.yaw, v.pitch);
    bool alive = false;
    if (r.view == net::view_own) {
        alive = r.own_player.alive;
    } else if (r.view == net::view_observing) {
        const auto newest = session_.latest_observed_state();
        alive = newest && newest->alive;
    }
    if (playing() && alive) {
        const float lift = camera_bob_height(settings_.camera_bob, motion_.bob_phase, motion_.bob_weight,
                                             motion_.aim_progress) -
                           motion_.landing_dip;
        if (const auto moved = v.eye.translate({0.0, static_cast<double>(lift), 0.0})) {
            v.eye = *moved;
        } else {
            v.usable = false;
        }
    }
    return v;
}

}  // namespace tovek::client
