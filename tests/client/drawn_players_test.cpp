// Other players as the App's frame draws them, over a recording of a real
// join of the loopback server's match with players of the server's own:
// in every frame they stand where the session's own history of them,
// played back at the render time the session gives for that frame, puts
// them; so they do once the replay skipped ahead (the session records
// every state it replays on the way) and once it went back (the recording
// is opened afresh, and its history with it). The renderer runs each
// frame's model pass and a pass of its own over the session's window; both
// have to write the same scene rows.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "client/app/app_parts.hpp"
#include "client/parts/app_services.hpp"
#include "client/presentation/presentation_frame.hpp"
#include "client/presentation/view_angles.hpp"
#include "client/shell/output.hpp"
#include "frontend/replay_menus.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "present/observed_players.hpp"
#include "render/frame.hpp"
#include "render/instance_batches.hpp"
#include "settings/settings.hpp"
#include "support/client/drawn_services.hpp"
#include "support/client/ready_content.hpp"
#include "support/platform/fake_audio.hpp"
#include "support/platform/fake_event_loop.hpp"
#include "ui/native_text.hpp"
#include "support/client/prepared_join.hpp"
#include "watched_app.hpp"

namespace tovek::client::drawn_players_test {
namespace {

struct Row {
    std::uint64_t model = 0;
    render::TintedModelInstance instance{};
    friend bool operator==(const Row& a, const Row& b) {
        return a.model == b.model && std::memcmp(&a.instance, &b.instance, sizeof a.instance) == 0;
    }
};

std::vector<Row> scene_rows(render::FrameModels& models, const render::ApplicationAtlas& atlas,
                            const world::Position& eye) {
    render::TintedBatches debris, scene, held;
    render::FrustumPlanes everything;
    everything.fill(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    models.build_model_instances(render::ModelLists{debris, scene, held}, atlas, everything, eye);
    std::vector<Row> rows;
    for (const auto& batch : scene.batches) {
        for (const auto& row : batch.rows) rows.push_back(Row{batch.model_key, row});
    }
    return rows;
}

// Whether the session's window holds another player to draw at its render
// time (one with a pose that is not the viewed player).
bool others_in_window(const net::ClientSession& session, float fraction) {
    const net::SnapshotWindow window = session.snapshot_window(fraction);
    const auto viewed = session.viewed_player_session();
    for (const net::PlayerSampleRing& slot : window.histories) {
        if (!slot.used) continue;
        const auto pose = present::interpolate_observed_entity(slot, window.render_time);
        if (pose && pose->player != viewed) return true;
    }
    return false;
}

// The App over the join's content, its frames compared with the session.
struct Watched {
    std::optional<PreparedContent> content = tovek::test::prepared_join_content();
    audio_layer::FakeAudio audio;
    CapturedLines errors;
    WatchedRenderer renderer;
    std::unique_ptr<App> app;
    // Frames whose scene rows were compared, those of them that drew other
    // players, and those whose rows differed from the session's window.
    std::size_t compared = 0, with_players = 0, differed = 0;

    Watched(os::ManualClock& clock, net::ClientSession session) {
        renderer.clock = &clock;
        renderer.on_frame = [this](const FrameInputs& in, const draw2d::InterfaceGeometry&) { compare(in); };
        AppServices services = tovek::test::services_drawn_by(clock, errors, renderer);
        services.audio_host = audio.host();
        if (content) services.prepare_content = tovek::test::content_ready_at_once(*content);
        settings::Settings settings = settings::Settings::built_in();
        settings.fullscreen = false;
        app = std::make_unique<App>(
            AppParts{std::move(session), std::make_shared<NativeText>(), settings, CommandLine{}, {}, {}}, services);
    }

    void compare(const FrameInputs& in) {
        const net::ClientSession& s = app->session();
        if (in.models == nullptr || s.state() != net::SessionPhase::Playing) return;
        const float fraction = in.effects.tick_fraction;
        // The session's window as every reader of it gets it.
        const net::SnapshotWindow window = s.snapshot_window(fraction);
        present::SessionFrame frame = session_frame_of(s.record(), net::PlayerSamples{}, true, fraction);
        frame.players = window.histories;
        frame.render_time = window.render_time;
        frame.overview_camera = in.view.overview;
        const auto f = forward_vector(in.view.yaw, in.view.pitch);
        FramePresentation expected(*content->presentation, std::move(frame), in.view.eye, {f[0], f[1], f[2]},
                                   present::HeldToolMotion{}, fraction);
        const std::vector<Row> drawn = scene_rows(*in.models, *renderer.atlas, in.view.eye);
        const std::vector<Row> wanted = scene_rows(expected.models(), *renderer.atlas, in.view.eye);
        ++compared;
        if (!in.view.overview && others_in_window(s, fraction)) ++with_players;
        if (drawn != wanted) {
            if (differed++ == 0) {
                ADD_FAILURE() << "frame " << compared << ": drawn " << drawn.size() << " rows, the window gives "
                              << wanted.size() << " at render time " << window.render_time;
            }
        }
    }
};

TEST(DrawnPlayers, AReplaysPlayersStandWhereTheSessionsHistoryPutsThemAfterASkipAndASeek) {
    const net::SharedRecording recording = record_loopback_match(1500, true, 4);
    ASSERT_TRUE(recording);
    tovek::test::SessionWorld world;
    window::FakeEventLoop loop(&world.clock);
    Watched w(world.clock, *net::ClientSession::offline(world.env()));
    ASSERT_TRUE(w.content && w.content->presentation);
    App& app = *w.app;

    enum class Stage { Open, Watch, Skip, Rewind, After } stage = Stage::Open;
    std::size_t mark = 0;
    const auto press = [&](window::KeyCode key) {
        app.window_event(loop, {}, key_input(key, true));
        app.window_event(loop, {}, key_input(key, false));
    };
    AppWatch watch(app, [&] {
        frontend::ReplayMenus& menus = app.replay_menus();
        switch (stage) {
            case Stage::Open:
                app.play_recording(recording);
                stage = Stage::Watch;
                return false;
            case Stage::Watch:
                if (!menus.active_playback() || w.with_players < 60) return false;
                // Ten seconds ahead, once the replay takes the key.
                press(window::KeyCode::PageDown);
                if (!app.session().record().playback.seek_target.has_value()) return false;
                mark = w.with_players;
                stage = Stage::Skip;
                return false;
            case Stage::Skip:
                if (app.session().record().playback.seek_target.has_value() || w.with_players < mark + 60) return false;
                // Ten seconds back: the recording is opened again and played
                // forward to that point.
                press(window::KeyCode::PageUp);
                if (menus.seeking()) stage = Stage::Rewind;
                return false;
            case Stage::Rewind:
                if (menus.seeking()) return false;
                mark = w.with_players;
                stage = Stage::After;
                return false;
            case Stage::After: return w.with_players >= mark + 60;
        }
        return true;
    });
    loop.set_iteration_limit(40'000);
    EXPECT_TRUE(loop.run_app(watch));
    ASSERT_EQ(stage, Stage::After) << app.session().end_reason().value_or("");
    EXPECT_GE(w.with_players, mark + 60);
    EXPECT_EQ(w.differed, 0u) << "of " << w.compared << " frames, " << w.with_players << " with players";
}

}  // namespace
}  // namespace tovek::client::drawn_players_test
