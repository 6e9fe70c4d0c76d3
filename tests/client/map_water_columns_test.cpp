// Water that changes in a world whose lower corner is not the origin: the
// session reports the column counted from that corner, and the map's
// texture shows the new water over that very column (the pixel of the
// column the player looks at), not over the one the same numbers would
// name counted from the origin.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/app/app.hpp"
#include "client/app/app_parts.hpp"
#include "client/parts/app_services.hpp"
#include "client/shell/output.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "settings/settings.hpp"
#include "sim/player_body.hpp"
#include "support/client/declared_content.hpp"
#include "support/client/drawn_services.hpp"
#include "support/client/null_renderer.hpp"
#include "support/platform/fake_event_loop.hpp"
#include "ui/native_text.hpp"

namespace tovek::client::map_water_columns_test {
namespace {

constexpr std::uint32_t kSide = 64;  // cells, and overview pixels, a side

// The overview texture as the renderer holds it: every upload written in.
struct OverviewTexture {
    std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(std::size_t{kSide} * kSide * 4, 0);
    std::size_t uploads = 0;

    std::array<std::uint8_t, 4> at(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = (std::size_t{y} * kSide + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

struct OverviewRenderer final : tovek::test::NullRenderer {
    std::shared_ptr<OverviewTexture> texture = std::make_shared<OverviewTexture>();
    void upload_overview(const OverviewRect& rect, std::span<const std::uint8_t> pixels, std::uint32_t width) override {
        ASSERT_EQ(width, kSide);
        ++texture->uploads;
        for (std::uint32_t y = rect.y; y < rect.y + rect.height; ++y)
            for (std::uint32_t x = rect.x; x < rect.x + rect.width; ++x)
                for (std::size_t c = 0; c < 4; ++c) {
                    const std::size_t i = (std::size_t{y} * width + x) * 4 + c;
                    texture->rgba[i] = pixels[i];
                }
    }
};

TEST(MapWaterColumns, AChangedColumnRedrawsItsOwnPixelInAWorldAwayFromTheOrigin) {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(100)}};
    window::FakeEventLoop loop{&clock};
    CapturedLines errors;
    OverviewRenderer renderer;
    const std::shared_ptr<OverviewTexture> texture = renderer.texture;
    AppServices services = tovek::test::services_drawn_by(clock, errors, renderer);
    net::SessionEnvironment env;
    env.clock = &clock;
    App app(AppParts{*net::ClientSession::offline(env), std::make_shared<NativeText>(), settings::Settings::built_in(),
                     CommandLine{}, {}, {}},
            services);
    app.resumed(loop);
    // Playing its own body in a 64-cell world from (-40, -8, 24), the map
    // declared.
    auto& r = app.session().record();
    r.state = net::SessionPhase::Playing;
    r.world = world::World::create(world::WorldBounds{{-40, -8, 24}, {-40 + 64, 56, 24 + 64}});
    ASSERT_TRUE(r.world);
    r.session = 41;
    r.view = net::view_own;
    r.epoch = 3;
    r.own_player.spawn_counter = 1;
    r.body.position = world::Position{{-8, 20, 56}, {0.5f, 0.0f, 0.5f}};
    r.previous_eye = sim::player_eye(r.body);
    r.content = tovek::test::two_teams();
    tovek::test::declare_map_and_selection(*r.content);
    const auto frames_until_drawn = [&] {
        // Until a frame uploads nothing more: every dirty pixel drawn.
        for (int i = 0; i < 400; ++i) {
            r.last_received = clock.now_monotonic();
            const std::size_t before = texture->uploads;
            EXPECT_TRUE(*app.update_frame());
            if (texture->uploads == before && before > 0) return true;
        }
        return false;
    };
    ASSERT_TRUE(frames_until_drawn());
    // Dry, open land: nothing on the map yet.
    EXPECT_EQ(texture->at(20, 30), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

    // Deep water arrives in column (20, 30) from the corner: the cell
    // (-20, -8, 54).
    world::WaterRegion pool;
    pool.x0 = 20;
    pool.z0 = 30;
    pool.x1 = 21;
    pool.z1 = 31;
    pool.bottom = 2;
    pool.top = 5 * 256;
    pool.style.opacity = 255;
    pool.style.color = {10, 60, 200};
    const world::WaterRegion regions[] = {pool};
    ASSERT_TRUE(r.world->replace_water_column(20, 30, regions));
    r.world->refresh_water_summary();
    r.changed_water_columns.emplace(20, 30);
    ASSERT_TRUE(frames_until_drawn());
    EXPECT_EQ(texture->at(20, 30), (std::array<std::uint8_t, 4>{10, 60, 200, 255}));
}

}  // namespace
}  // namespace tovek::client::map_water_columns_test
