// Other players under the overview camera: while playing with nobody to
// view, the frame looks down on the map region from above and draws no
// player models; once the own player is viewed again, the other players
// stand in the frame. The content is the loopback join's, prepared as the
// program prepares it, so that players have models; the renderer counts the
// model instances the frame hands it.

#include <gtest/gtest.h>

#include "client/app/app_parts.hpp"
#include "client/parts/app_services.hpp"
#include "client/presentation/presentation_frame.hpp"
#include "client/presentation/view_angles.hpp"
#include "client/shell/output.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "render/frame.hpp"
#include "render/instance_batches.hpp"
#include "settings/settings.hpp"
#include "sim/player_body.hpp"
#include "support/client/drawn_services.hpp"
#include "support/client/prepared_join.hpp"
#include "support/client/ready_content.hpp"
#include "support/platform/fake_audio.hpp"
#include "support/platform/fake_event_loop.hpp"
#include "ui/native_text.hpp"
#include "staged_session.hpp"
#include "watched_app.hpp"

namespace tovek::client::overview_players_test {
namespace {

// A session staged as Playing in an open 64-cell world that is all map
// region, its content installed; the own player (41) in the middle and
// player 7 standing elsewhere, in the session's history of one state.
struct Match {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(100)}};
    window::FakeEventLoop loop{&clock};
    audio_layer::FakeAudio audio;
    CapturedLines errors;
    std::unique_ptr<App> app;
    // The scene rows (other players and what they carry) of each frame, and
    // whether it looked from the overview.
    std::vector<std::pair<std::uint64_t, bool>> frames;

    explicit Match(PreparedContent content) {
        WatchedRenderer renderer;
        renderer.clock = &clock;
        // The pass reads the models installation handed to the renderer.
        renderer.on_frame = [this, atlas = renderer.atlas](const FrameInputs& in, const draw2d::InterfaceGeometry&) {
            std::uint64_t scene_rows = 0;
            if (in.models) {
                render::TintedBatches debris, scene, held;
                render::FrustumPlanes everything;
                everything.fill(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
                in.models->build_model_instances(render::ModelLists{debris, scene, held}, *atlas, everything,
                                                 in.view.eye);
                scene_rows = scene.row_count();
            }
            frames.emplace_back(scene_rows, in.view.overview);
        };
        AppServices services = tovek::test::services_drawn_by(clock, errors, renderer);
        services.audio_host = audio.host();
        // The content's preparation hands it over at once.
        services.prepare_content = tovek::test::content_ready_at_once(std::move(content));
        net::SessionEnvironment env;
        env.clock = &clock;
        settings::Settings settings = settings::Settings::built_in();
        app = std::make_unique<App>(
            AppParts{*net::ClientSession::offline(env), std::make_shared<NativeText>(), settings, CommandLine{}, {}, {}},
            services);
        app->resumed(loop);
        stage_installed_and_playing(*app, clock, 0);
        auto& r = app->session().record();
        r.installed_interest = world::TerrainBox{{0, 0, 0}, {64, 64, 64}};
        protocol::ReplicatedPlayer seven;
        seven.id = 7;
        seven.team = 1;
        seven.life = 1;
        seven.alive = 1;
        seven.position = world::Position{{32, 20, 40}, {0.5f, 0.0f, 0.5f}};
        r.state_tick = 100;
        r.latest.players = {seven};
        EXPECT_TRUE(net::record_player_samples(r.player_history, 100, r.tick, r.latest.players).ok());
        app->per_tick_presentation();
    }
};

TEST(OverviewPlayers, UnderTheOverviewCameraNoPlayerIsDrawnAndViewedAgainTheyAre) {
    auto content = tovek::test::prepared_join_content();
    ASSERT_TRUE(content && content->presentation);
    ASSERT_NE(content->presentation->player(), nullptr);
    Match m(std::move(*content));
    App& app = *m.app;
    auto& r = app.session().record();

    // The own player viewed: player 7 stands in the frame.
    ASSERT_TRUE(*app.update_frame());
    ASSERT_EQ(m.frames.size(), 1u);
    EXPECT_FALSE(m.frames[0].second);
    EXPECT_GT(m.frames[0].first, 0u);

    // Nobody to view (no own player admitted): the overview, and no player.
    r.session.reset();
    ASSERT_TRUE(app.overview_view().has_value());
    ASSERT_TRUE(*app.update_frame());
    ASSERT_EQ(m.frames.size(), 2u);
    EXPECT_TRUE(m.frames[1].second);
    EXPECT_EQ(m.frames[1].first, 0u);

    // Viewed again: player 7 is back.
    r.session = 41;
    ASSERT_TRUE(*app.update_frame());
    ASSERT_EQ(m.frames.size(), 3u);
    EXPECT_FALSE(m.frames[2].second);
    EXPECT_EQ(m.frames[2].first, m.frames[0].first);
}

// The players a server lists are kept once, in the session's history of
// them, which the session pays for from the loading ledger as it applies
// the state: the App's ticks and frames over a list of thousands draw from
// that history and take nothing more for it.
TEST(OverviewPlayers, TheListedPlayersAreKeptOnceInTheSessionsHistory) {
    constexpr std::size_t kPlayers = 4'000;
    auto content = tovek::test::prepared_join_content();
    ASSERT_TRUE(content && content->presentation);
    Match m(std::move(*content));
    App& app = *m.app;
    auto& r = app.session().record();
    world::LoadingLedger& ledger = world::loading_ledger();
    const auto listed = [&](std::uint32_t tick) {
        std::vector<protocol::ReplicatedPlayer> players;
        for (std::size_t i = 0; i < kPlayers; ++i) {
            protocol::ReplicatedPlayer p;
            p.id = 1'000 + i;
            p.life = 1;
            p.alive = 1;
            p.position = world::Position{{static_cast<std::int64_t>(2 + i % 60), 20, static_cast<std::int64_t>(2 + i / 60 % 60)}, {}};
            players.push_back(p);
        }
        r.state_tick = tick;
        r.latest.players = players;
        EXPECT_TRUE(net::record_player_samples(r.player_history, tick, r.tick, players).ok());
    };
    listed(101);
    const std::uint64_t before = ledger.state().reserved;
    for (std::uint32_t tick = 102; tick < 105; ++tick) {
        app.per_tick_presentation();
        ASSERT_TRUE(*app.update_frame());
        ++r.tick;
        listed(tick);
    }
    EXPECT_GT(m.frames.back().first, 0u);  // the players are drawn
    EXPECT_LT(ledger.state().reserved - before, net::player_samples_bytes(kPlayers) / 2);
}

}  // namespace
}  // namespace tovek::client::overview_players_test
