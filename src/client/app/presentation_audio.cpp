// The audio of the ticks: the players' loops and then the listener follow
// the camera at tick rate, the sources go out after each tick's presentation
// events and once more after the step's ticks, and the tornadoes, the
// weather beds and the ambience follow the weather visuals of the tick.

#include <cmath>
#include <vector>

#include "audio/ambience.hpp"
#include "audio/moving_sources.hpp"
#include "client/app/app.hpp"
#include "client/parts/audio_host.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/presentation/presentation_frame.hpp"
#include "present/observed_players.hpp"
#include "sim/player_body.hpp"
#include "net/session/session_record.hpp"
#include "client/presentation/weather_feed.hpp"
#include "render/weather/weather_visuals.hpp"

namespace tovek::client {
namespace {

// The ears lie across the view: horizontal and perpendicular to the view
// direction (sin yaw, 0, cos yaw).
std::array<float, 3> listener_axis(float yaw) noexcept { return {std::cos(yaw), 0.0f, -std::sin(yaw)}; }

// A player's loop is its jetpack's thrust while the jetpack burns: the loop
// kind is the jetpack's weapon, whose thrust sound the loop-sound table (the
// presentation's thrust sounds, by weapon) holds, and the one variant is the
// thrust itself.
constexpr std::uint16_t kThrustLoop = 1;

std::optional<audio::EntityLoopItem> thrust_item(std::uint64_t player, const std::optional<protocol::PlayerLink>& link,
                                                 const world::Position& eye) {
    if (player == 0 || !link || !link->flag) return std::nullopt;
    return audio::EntityLoopItem{player, kThrustLoop, link->index, eye};
}

}  // namespace

void App::update_player_loops(float fraction) {
    const InstalledPresentation* installed = present_->installed.get();
    const present::PlayerPresentation* player = installed ? installed->player() : nullptr;
    const std::span<const std::optional<std::uint64_t>> loop_sounds =
        player ? std::span<const std::optional<std::uint64_t>>(player->thrust_sounds)
               : std::span<const std::optional<std::uint64_t>>();
    const net::SessionRecord& r = sessions_->session.record();
    audio::EntityLoopSource source;
    // The viewed player is heard at the camera's eye: the own player from
    // its predicted jetpack, an observed one from its observer sample.
    const world::Position eye = sim::player_eye(sessions_->session.viewed_body());
    const auto own = sessions_->session.own_player_id();
    if (r.view == net::view_own && own && r.own_player.alive && r.combat.action && r.combat.action->active) {
        source.own[0] = audio::EntityLoopItem{*own, kThrustLoop, r.combat.action->weapon, eye};
    } else if (r.view == net::view_observing) {
        if (const auto observed = sessions_->session.observed_sample(fraction)) {
            source.own[0] = thrust_item(observed->id, observed->link, eye);
            source.excluded = observed->id;
        }
    }
    // Everyone else from the replicated records at the players' render time.
    // Only a burning jetpack makes a loop: the others are never heard from
    // here, so their poses are not built.
    const net::SnapshotWindow window = sessions_->session.snapshot_window(fraction);
    std::vector<audio::LoopEntity> entities;
    for (const net::PlayerSampleRing& slot : window.histories) {
        if (!slot.used || !present::observed_jetpack_burning(slot)) continue;
        audio::LoopEntity& e = entities.emplace_back();
        e.id = slot.player;
        const auto pose = present::interpolate_observed_entity(slot, window.render_time);
        if (!pose || !pose->alive) continue;
        e.id = pose->player;
        audio::LoopPose& p = e.pose.emplace();
        p.position = pose->position;
        p.crouched = pose->crouched;
        if (pose->jetpack_active) p.loop = audio::ActiveLoop{pose->jetpack_weapon, kThrustLoop};
    }
    source.entities = entities;
    source.walk = playing();
    source.local_id = own.value_or(0);
    audio_->update_player_loops(loop_sounds, source);
}

world::Position App::listener_position(float fraction) const {
    // With nobody viewed the match is heard from the overview camera above
    // the map, as it is seen from there.
    if (const auto overview = overview_view()) return overview->eye;
    return sessions_->session.camera_position(fraction);
}

std::array<float, 3> App::place_tick_listener() {
    update_player_loops(shell_->tick_driver().lag_fraction());
    const std::array<float, 3> axis = listener_axis(aimed_view_yaw());
    audio_->place_listener(listener_position(shell_->tick_driver().lag_fraction()), axis);
    return axis;
}

void App::update_audio_sources() {
    const auto& world = sessions_->session.record().world;
    audio_->send_sources(world ? &*world : nullptr);
}

void App::update_weather_audio(const std::array<float, 3>& axis) {
    // The weather beds play the weather visuals' levels: wind and rain, then
    // the rain on each surface, muffled as the listener is sheltered.
    if (audio_->audible()) {
        const render::WeatherVisuals& weather = present_->weather->visuals();
        audio_->level_weather_beds(weather.audio_gains, weather.rain_audio_gains, weather.shelter);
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
    const float fraction = shell_->tick_driver().lag_fraction();
    const world::Position listener = listener_position(fraction);
    // The tornadoes roar from their funnels before the ambience picks the
    // voices that play.
    audio_->voice_tornadoes(sessions_->session.sample_tornadoes(fraction, listener, kPresentedTornadoes), listener,
                            present_->weather->tornado_audio());
    // The world's regions sound once the match is on screen.
    const world::World* heard = playing() && display_->view_presented() && r.world ? &*r.world : nullptr;
    audio_->choose_ambience(listener, axis, entities, heard);
}

void App::update_audio() {
    // A replay's speed changes while it plays; the mixer ignores a speed it
    // already plays at.
    audio_->set_playback_speed(session_playback_speed());
    update_audio_sources();
}

}  // namespace tovek::client
