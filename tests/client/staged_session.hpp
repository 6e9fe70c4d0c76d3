#pragma once
// An App whose session is staged as a server would leave it once a join's
// content is installed and its player spawned, without a server: content
// that prepares at once is installed, then the session plays in a 64-cell
// world with the own player alive on `team` at (32.5, 20, 32.5).

#include <cstdint>
#include <memory>

#include "client/app/app.hpp"
#include "net/session/session_record.hpp"
#include "platform/os/clock.hpp"
#include "sim/player_body.hpp"
#include "world/world.hpp"

namespace tovek::client {

inline void stage_installed_and_playing(App& app, const os::Clock& clock, std::uint8_t team) {
    auto& r = app.session().record();
    r.state = net::SessionPhase::Loading;
    r.content_identity = net::Digest{1, 2, 3};
    r.presentation_content = std::make_unique<net::InstallableContent>();
    app.advance_content_install(sim::Duration{1, 0});
    r.state = net::SessionPhase::Playing;
    r.world = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
    r.session = 41;
    r.view = net::view_own;
    r.epoch = 3;
    r.own_player.spawn_counter = 1;
    r.own_player.alive = true;
    r.combat.team = team;
    r.body.position = world::Position{{32, 20, 32}, {0.5f, 0.0f, 0.5f}};
    r.previous_eye = sim::player_eye(r.body);  // the eye has not moved
    r.last_received = clock.now_monotonic();  // the server was just heard
}

}  // namespace tovek::client
