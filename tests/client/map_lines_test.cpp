// The map's records on standard error as the program writes them while
// drawing: with the diagnostics on, the first frame of each frame-rate
// window writes what the map shows; the full map's own records (the pan and
// zoom state, the tooltip) come only from the full map.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "client/app/app_parts.hpp"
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

namespace tovek::client::map_lines_test {
namespace {

// A living own body in an open 64-cell world whose session declares a map,
// drawn with the diagnostics on.
struct MapApp {
    // The event loop, the renderer, the services and the session all get this one clock, so they
    // agree on the time, which starts at 100 seconds.
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(100)}};
    window::FakeEventLoop loop{&clock};
    CapturedLines errors;
    WatchedRenderer renderer;
    // Declared last so that it is destroyed first, while the clock, the loop and the captured
    // lines it was built with still exist.
    std::unique_ptr<App> app;

    MapApp() {
        renderer.clock = &clock;
        AppServices services = tovek::test::services_drawn_by(clock, errors, renderer);
        net::SessionEnvironment env;
        env.clock = &clock;
        CommandLine options;
        options.diagnostics = true;
        app = std::make_unique<App>(AppParts{*net::ClientSession::offline(env), std::make_shared<NativeText>(),
                                             settings::Settings::built_in(), options, {}, {}},
                                    services);
        app->resumed(loop);
        // The session is offline, so the test writes the playing state straight into its record
        // after the app has resumed.
        auto& r = app->session().record();
        r.state = net::SessionPhase::Playing;
        r.world = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
        // The full map's stats line is expected to name this number, as subject=41.
        r.session = 41;
        r.view = net::view_own;
        r.own_player.spawn_counter = 1;
        r.own_player.alive = true;
        r.combat.life = 1;
        r.body.position = world::Position{{32, 20, 32}, {0.5f, 0.0f, 0.5f}};
        // Computed from the body, so the position has to be set before it.
        r.previous_eye = sim::player_eye(r.body);
        r.epoch = 3;
        r.last_received = clock.now_monotonic();
        r.content = tovek::test::two_teams();
        // Writes into the content through a dereference, so the content must be assigned first.
        tovek::test::declare_map_and_selection(*r.content);
    }

    // Only the start of a line is compared. A trailing space in the prefix ends the record's name,
    // while a prefix without one also counts longer names.
    long lines_starting(std::string_view prefix) const {
        return std::count_if(errors.lines.begin(), errors.lines.end(),
                             [&](const std::string& line) { return line.starts_with(prefix); });
    }
};

TEST(MapLines, TheMinimapWritesItsRecordsOncePerSecondWithoutTheFullMapsOwn) {
    MapApp m;
    ASSERT_TRUE(*m.app->update_frame());  // the first frame of the window
    EXPECT_EQ(m.lines_starting("map_stats full=false "), 1);
    EXPECT_EQ(m.lines_starting("map_ui_stats "), 0);
    EXPECT_EQ(m.lines_starting("map_tooltip"), 0);
    // No navigation trace asked for.
    EXPECT_EQ(m.lines_starting("visibility_frame "), 0);
    // With the first frame's lines dropped, the next count covers the second frame alone, which
    // falls in the same window and must add no stats.
    m.errors.lines.clear();
    ASSERT_TRUE(*m.app->update_frame());
    EXPECT_EQ(m.lines_starting("map_stats "), 0);
}

TEST(MapLines, TheFullMapAddsItsViewAndTooltipRecordsBeforeTheStats) {
    MapApp m;
    // Opened before the first frame, because that is the frame of the window that writes the
    // records.
    m.app->interface().full_map_open = true;
    ASSERT_TRUE(*m.app->update_frame());
    // Finds the first line with the prefix, or end when there is none. The iterators stay valid
    // and comparable because no frame is drawn after the searches.
    const auto at = [&](std::string_view prefix) {
        return std::find_if(m.errors.lines.begin(), m.errors.lines.end(),
                            [&](const std::string& line) { return line.starts_with(prefix); });
    };
    const auto ui_stats = at("map_ui_stats centered=true zoom=1.0000 center=0.50000,0.50000 dragging=false ");
    const auto tooltip = at("map_tooltip visible=false count=0");
    const auto stats = at("map_stats full=true ");
    // An absent line must stop the test here, since the end iterator cannot be dereferenced below.
    ASSERT_NE(ui_stats, m.errors.lines.end());
    EXPECT_NE(ui_stats->find(" view_label=YOU title=false reset=Position R zoom_in=Wheel up zoom_out=Wheel down "
                             "pan=Mouse 1 close=Position M"),
              std::string::npos)
        << *ui_stats;
    ASSERT_NE(tooltip, m.errors.lines.end());
    ASSERT_NE(stats, m.errors.lines.end());
    // All three iterators point into the same list, so a smaller one means a line written earlier:
    // view, then tooltip, then stats.
    EXPECT_LT(ui_stats, tooltip);
    EXPECT_LT(tooltip, stats);
    // The leading space ties the match to a whole field name, so a longer name ending in local
    // would not pass.
    EXPECT_NE(stats->find(" local=true "), std::string::npos) << *stats;
    EXPECT_NE(stats->find(" subject=41 "), std::string::npos) << *stats;
    EXPECT_NE(stats->find(" view_marker=true"), std::string::npos) << *stats;
}

}  // namespace
}  // namespace tovek::client::map_lines_test
