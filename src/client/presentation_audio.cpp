// The audio of the ticks: the listener follows the camera at tick rate, the
// sources go out after each tick's presentation events and once more after
// the step's ticks, and the weather beds and the ambience follow the weather
// visuals of the tick.

#include <cmath>
#include <vector>

#include "audio/ambience.hpp"
#include "audio/weather_beds.hpp"
#include "client/app.hpp"
#include "client/audio_host.hpp"
#include "client/display_host.hpp"
#include "client/presentation_host.hpp"
#include "client/session_host.hpp"
#include "client/shell_host.hpp"
#include "sim/player_body.hpp"

namespace tovek::client {
namespace {

// The ears lie across the view: horizontal and perpendicular to the view
// direction (sin yaw, 0, cos yaw).
std::array<float, 3> listener_axis(float yaw) noexcept { return {std::cos(yaw), 0.0f, -std::sin(yaw)}; }

}  // namespace

world::Position App::listener_position(float fraction) const {
    // With nobody viewed the match is heard from the overview camera above
    // the map, as it is seen from there.
    if (const auto overview = overview_view()) return overview->eye;
    return sessions_->session.camera_position(fraction);
}

std::array<float, 3> App::place_tick_listener() {
    const std::array<float, 3> axis = listener_axis(aimed_look().yaw);
    audio_->mixer->update_listener(listener_position(shell_->ticks_driver.lag_fraction()), axis);
    return axis;
}

void App::update_audio_sources() {
    const auto& world = sessions_->session.record().world;
    audio_->mixer->update_sources(world ? &*world : nullptr);
}

void App::update_weather_audio(const std::array<float, 3>& axis) {
    // The weather beds play the weather visuals' levels: wind and rain, then
    // the rain on each surface, muffled as the listener is sheltered.
    if (audio_->mixer->controls->active.load()) {
        const render::WeatherVisuals& weather = present_->weather.visuals();
        audio::apply_weather_bed_levels(*audio_->mixer, weather.audio_gains, weather.rain_audio_gains, weather.shelter);
    }
    // The players whose sounds follow them: the viewed player at its eye,
    // the others as the session replicates them; the own player is the local
    // entity, never one of the others.
    const net::SessionRecord& r = sessions_->session.record();
    std::vector<audio::ObservedEntity> others;
    others.reserve(r.latest.players.size());
    for (const protocol::ReplicatedPlayer& p : r.latest.players) others.push_back({p.id, p.position, p.crouched});
    audio::ObservedEntities entities;
    entities.others = others;
    if (const auto own = sessions_->session.own_player_id()) {
        entities.local = audio::LocalEntity{*own, sim::player_eye(sessions_->session.viewed_body())};
        entities.skip_id = *own;
    }
    // The world's regions sound once the match is on screen.
    const world::World* heard = playing() && display_->first_view_frame_presented && r.world ? &*r.world : nullptr;
    audio::update_ambience(*audio_->mixer, listener_position(shell_->ticks_driver.lag_fraction()), axis, entities, heard);
}

void App::update_audio() {
    // A replay's speed changes while it plays; the mixer ignores a speed it
    // already plays at.
    audio_->mixer->set_playback_speed(session_playback_speed());
    update_audio_sources();
}

}  // namespace tovek::client
