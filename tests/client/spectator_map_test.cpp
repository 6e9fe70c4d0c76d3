// Spectating with the full map open: while a player is followed the map
// covers the team screen, which is left undrawn; once nobody is followed
// the team screen is drawn again even though the map stays open until the
// next tick closes it. A full map with nobody viewed still traces what it
// shows.

#include <gtest/gtest.h>

#include <algorithm>

#include "../ui/geometry_trace.hpp"
#include "client/app/app_parts.hpp"
#include "client/frame/frame_state.hpp"
#include "client/parts/app_services.hpp"
#include "client/shell/output.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "settings/settings.hpp"
#include "sim/player_body.hpp"
#include "support/client/declared_content.hpp"
#include "support/client/drawn_services.hpp"
#include "support/platform/fake_event_loop.hpp"
#include "ui/interface_state.hpp"
#include "ui/native_text.hpp"
#include "watched_app.hpp"

namespace tovek::client::spectator_map_test {
namespace {

TEST(SpectatorMap, TheOpenMapHidesTheTeamScreenOnlyWhileAPlayerIsFollowed) {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(100)}};
    window::FakeEventLoop loop{&clock};
    CapturedLines errors;
    WatchedRenderer renderer;
    renderer.clock = &clock;
    AppServices services = tovek::test::services_drawn_by(clock, errors, renderer);
    net::SessionEnvironment env;
    env.clock = &clock;
    App app(AppParts{*net::ClientSession::offline(env), std::make_shared<NativeText>(), settings::Settings::built_in(),
                     CommandLine{}, {}, {}},
            services);
    app.resumed(loop);
    // Spectating player 77 in an open 64-cell world.
    auto& r = app.session().record();
    r.state = net::SessionPhase::Playing;
    r.world = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
    r.session = 41;
    r.view = net::view_observing;
    r.epoch = 3;
    r.last_received = clock.now_monotonic();
    r.content = tovek::test::two_teams();
    tovek::test::declare_map_and_selection(*r.content);
    protocol::ObservedPlayer seventy_seven;
    seventy_seven.id = 77;
    seventy_seven.alive = true;
    seventy_seven.body.position = world::Position{{20, 20, 20}, {0.5f, 0.0f, 0.5f}};
    r.observer.push(100, r.tick, {254, 0}, seventy_seven);
    const auto press = [&](window::KeyCode code) {
        app.window_event(loop, {}, key_input(code, true));
        app.window_event(loop, {}, key_input(code, false));
    };
    const auto team_screen_drawn = [&] {
        EXPECT_TRUE(*app.update_frame());
        return ui::testing::find_text(ui::testing::texts(app.frame_state().interface), "1. Red") != nullptr;
    };
    ASSERT_TRUE(*app.update_frame());

    // The team screen shows until the map is opened over it.
    press(window::KeyCode::Comma);
    ASSERT_EQ(app.interface().screen, ui::Screen::Team);
    EXPECT_TRUE(team_screen_drawn());
    press(window::KeyCode::KeyM);
    ASSERT_TRUE(app.interface().full_map_open);
    EXPECT_FALSE(team_screen_drawn());

    // Nobody followed any more: the team screen shows, the map still open.
    r.observer.push(101, r.tick, {254, 0}, std::nullopt);
    ASSERT_FALSE(app.session().viewed_player_session().has_value());
    ASSERT_TRUE(app.interface().full_map_open);
    EXPECT_TRUE(team_screen_drawn());
}

// Traced navigation writes a visibility_frame record on every frame that
// draws a map, the full map before the first spawn included (nobody viewed:
// the position is none).
TEST(SpectatorMap, AFullMapBeforeTheFirstSpawnTracesItsVisibilityFrame) {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(100)}};
    window::FakeEventLoop loop{&clock};
    CapturedLines errors;
    WatchedRenderer renderer;
    renderer.clock = &clock;
    AppServices services = tovek::test::services_drawn_by(clock, errors, renderer);
    net::SessionEnvironment env;
    env.clock = &clock;
    CommandLine traced;
    traced.diagnostics = true;
    traced.trace_navigation = true;
    App app(AppParts{*net::ClientSession::offline(env), std::make_shared<NativeText>(), settings::Settings::built_in(),
                     traced, {}, {}},
            services);
    app.resumed(loop);
    auto& r = app.session().record();
    r.state = net::SessionPhase::Playing;
    r.world = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
    r.session = 41;
    // The own view, the body placed but the combat state not yet that of a
    // spawned life: the map has nobody to show.
    r.view = net::view_own;
    r.own_player.spawn_counter = 1;
    r.own_player.alive = true;
    r.body.position = world::Position{{32, 20, 32}, {0.5f, 0.0f, 0.5f}};
    r.previous_eye = sim::player_eye(r.body);
    ASSERT_EQ(r.combat.life, 0u);
    r.epoch = 3;
    r.last_received = clock.now_monotonic();
    r.content = tovek::test::two_teams();
    tovek::test::declare_map_and_selection(*r.content);
    ASSERT_TRUE(*app.update_frame());
    app.interface().full_map_open = true;
    errors.lines.clear();
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(*app.update_frame());
        const auto traced_frames = std::count_if(errors.lines.begin(), errors.lines.end(), [](const std::string& line) {
            return line.starts_with("visibility_frame tick=") && line.find(" position=none body_height=2.700 ") != std::string::npos;
        });
        EXPECT_EQ(traced_frames, frame + 1);
    }
}

}  // namespace
}  // namespace tovek::client::spectator_map_test
