// The frame's world preparation as the program runs it, drawn on llvmpipe:
// the program's own join of the loopback server's match under a cloud deck
// (its content prepared and installed by the App), where chunk meshing
// overruns its share every frame and leaves the frame no time over. The
// work slots that come before meshing in a frame's rotation still get their
// shares: the deck is built and drawn over the sky and its shadow is made.
// The last frame is written as a picture under test-output/client/.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "../render/startup_fixture.hpp"
#include "client/app/app.hpp"
#include "client/app/app_parts.hpp"
#include "client/frame/scene_renderer.hpp"
#include "client/presentation/presentation_preparation.hpp"
#include "client/shell/output.hpp"
#include "net/loopback/joining.hpp"
#include "net/session/log_line.hpp"
#include "net/session/session_record.hpp"
#include "platform/gpu/detail.hpp"
#include "platform/gpu/png_writer.hpp"
#include "platform/os/clock.hpp"
#include "protocol/social_message.hpp"
#include "render/frame_state.hpp"
#include "render/renderer.hpp"
#include "settings/settings.hpp"
#include "client/instant.hpp"
#include "sim/clock.hpp"
#include "sim/duration.hpp"
#include "support/client/drawn_services.hpp"
#include "support/client/forwarding_renderer.hpp"
#include "support/platform/fake_audio.hpp"
#include "support/platform/fake_event_loop.hpp"
#include "ui/interface_state.hpp"
#include "ui/native_text.hpp"
#include "world/loading_ledger.hpp"
#include "watched_app.hpp"

namespace tovek::client::frame_slots_gl_test {
namespace {

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 360;

// The application's renderer on llvmpipe, whose water optics and meshing
// take a whole tick of the manual clock, more than any frame offers, and
// whose drawing takes 2 ms of it.
struct SlowMeshing final : tovek::test::ForwardingRenderer {
    using ForwardingRenderer::ForwardingRenderer;
    os::ManualClock* clock = nullptr;
    std::optional<std::string> prepare_chunks(const FrameView& view, sim::Duration share, bool unprepared) override {
        auto out = inner_->prepare_chunks(view, share, unprepared);
        clock->advance(to_chrono(sim::kTick));
        return out;
    }
    // The eye of the last frame drawn, and the most time any frame with a
    // world left over for the renderer's own work.
    std::shared_ptr<world::Position> eye = std::make_shared<world::Position>();
    std::shared_ptr<sim::Duration> most_left = std::make_shared<sim::Duration>();
    core::Result<RenderedFrame> render_frame(const FrameInputs& in, draw2d::InterfaceGeometry& g) override {
        *eye = in.view.eye;
        if (in.view.world) *most_left = std::max(*most_left, in.remaining_budget);
        auto out = inner_->render_frame(in, g);
        clock->advance(std::chrono::milliseconds(2));
        return out;
    }
};

// The last line of standard error that starts with `head`, empty without.
std::string last_line(const CapturedLines& lines, const std::string& head) {
    for (auto it = lines.lines.rbegin(); it != lines.lines.rend(); ++it)
        if (it->starts_with(head)) return *it;
    return {};
}

// Pixels of the top 24 rows that are darker, summed over their channels,
// by more than 48 than the brightest of their row.
std::uint64_t clouded_sky_pixels(const std::vector<std::uint8_t>& rgba) {
    std::uint64_t n = 0;
    for (std::uint32_t y = 0; y < 24; ++y) {
        const auto sum = [&](std::uint32_t x) {
            const std::size_t i = (std::size_t(y) * kWidth + x) * 4;
            return int(rgba[i]) + int(rgba[i + 1]) + int(rgba[i + 2]);
        };
        int brightest = 0;
        for (std::uint32_t x = 0; x < kWidth; ++x) brightest = std::max(brightest, sum(x));
        for (std::uint32_t x = 0; x < kWidth; ++x) n += sum(x) + 48 < brightest ? 1 : 0;
    }
    return n;
}

// What the renderer held after the last frame, read while it existed.
struct Seen {
    bool deck_drawable = false;
    bool deck_around_eye = false;
    bool shadow_ready = false;
    std::vector<std::uint8_t> image;
};

// A run of the program's join under the cloud deck with slow meshing.
struct SlowMeshingRun {
    CapturedLines errors;
    std::optional<Seen> seen;
    sim::Duration most_left;
};

// Joins the loopback server's match under the cloud deck with `options`
// and draws until 77 frames (seven turns of the slots' rotation, over a
// second of the clock) after the view is prepared.
void run_slow_meshing(const CommandLine& options, SlowMeshingRun& out) {
    const tovek::test::JoinFixture fixture = tovek::test::join_fixture({.clouds = true});
    tovek::test::TempFolder cache;
    tovek::test::Joining j;
    j.server.served = fixture.served;
    j.server.match.emplace(fixture.match);
    // A join from the browser: the App prepares and installs the content.
    j.start(tovek::test::Entry::Rejoin, cache.path);

    audio_layer::FakeAudio audio;
    window::FakeEventLoop loop(&j.w.clock);
    CapturedLines& errors = out.errors;
    render::Renderer* raw = nullptr;
    auto eye = std::make_shared<world::Position>();
    auto most_left = std::make_shared<sim::Duration>();
    AppServices services;
    services.clock = &j.w.clock;
    services.errors = &errors;
    services.audio_host = audio.host();
    services.renderer_factory = [&](const std::shared_ptr<window::Window>&) -> core::Result<std::unique_ptr<Renderer>> {
        // The renderer measures its work on the test's clock too: only the
        // meshing's tick and the drawing's 2 ms take time.
        auto started = render::testing::start(gpu::BackendKind::Gl, kWidth, kHeight, std::uint64_t(256) << 20, {},
                                              &j.w.clock);
        if (!started.renderer) return core::fail(core::other_error(started.error));
        raw = started.renderer.get();
        auto r = std::make_unique<SlowMeshing>(scene_renderer_over(nullptr, std::move(started.renderer)));
        r->clock = &j.w.clock;
        r->eye = eye;
        r->most_left = most_left;
        return std::unique_ptr<Renderer>(std::move(r));
    };
    services.prepare_content =
        presentation_preparation_factory(os::system_clock(), world::loading_ledger(), net::standard_error_sink());
    settings::Settings settings = settings::Settings::built_in();
    settings.fullscreen = false;
    settings.width = kWidth;
    settings.height = kHeight;
    App app(AppParts{std::move(*j.session), std::make_shared<NativeText>(), settings, options, {}, {}}, services);

    std::optional<Seen>& seen = out.seen;
    const auto look = [&] {
        const render::FrameState& f = *raw->frame;
        Seen s;
        s.deck_drawable = f.deck.drawable();
        s.deck_around_eye = f.deck.published() && f.deck.published()->contains(eye->cell);
        s.shadow_ready = f.cloud_shadow.ready;
        EXPECT_TRUE(raw->device.poll(true));
        auto image = raw->device.read_texture(raw->surface.core()->texture);
        EXPECT_TRUE(image);
        if (image) s.image = std::move(*image);
        seen = std::move(s);
    };

    // The player joins the second team, whose spawn looks out over open
    // floor under the sky, and takes the first weapon, then looks on.
    bool team_asked = false;
    int steps = 0;
    std::optional<std::uint64_t> prepared_at;
    std::optional<std::string> ended;
    AppWatch watch(app, [&] {
        j.server.step(j.now());
        if (app.session().state() == net::SessionPhase::Playing && !app.session().record().own_player.alive) {
            if (!team_asked) team_asked = app.session().send_social(protocol::social::SelectTeam{1}).first;
            else if (++steps % 60 == 0) (void)app.session().choose_weapon(0);
        }
        if (app.session().state() == net::SessionPhase::Disconnected) {
            ended = app.session().end_reason().value_or("disconnected");
            return true;
        }
        // The team chosen, the game is shown rather than the team list.
        if (app.session().record().own_player.alive) app.interface().screen = ui::Screen::Game;
        const ViewContext& v = app.frame_state().view_context;
        if (!prepared_at && v.subject.kind == ViewKind::OwnPlayer && v.view_prepared && !app.awaiting_session_view())
            prepared_at = app.frames();
        if (!prepared_at || app.frames() < *prepared_at + 77) return false;
        look();
        return true;
    });
    loop.set_iteration_limit(20'000);
    ASSERT_TRUE(loop.run_app(watch)) << net::session_phase_name(app.session().state()) << " frames=" << app.frames()
                                     << " prepared=" << app.frame_state().view_context.view_prepared
                                     << " subject=" << int(app.frame_state().view_context.subject.kind)
                                     << " alive=" << app.session().record().own_player.alive;
    ASSERT_FALSE(ended) << *ended;
    ASSERT_TRUE(prepared_at) << "the view was never prepared";
    ASSERT_TRUE(seen);
    EXPECT_FALSE(app.fatal_error().has_value()) << app.fatal_error().value_or("");
    out.most_left = *most_left;
}

TEST(FrameSlotsGl, CloudsAreBuiltInTheirSlotsWhenMeshingTakesAllTheTimeLeft) {
    CommandLine options;
    options.diagnostics = true;
    SlowMeshingRun run;
    run_slow_meshing(options, run);
    ASSERT_TRUE(run.seen);
    const std::optional<Seen>& seen = run.seen;
    const CapturedLines& errors = run.errors;


    // The frames had no time over for the renderer's own work.
    EXPECT_EQ(run.most_left, sim::Duration{});
    // The deck is built, published around the eye and so drawn; the shadow
    // mask is uploaded and mapped.
    EXPECT_TRUE(seen->deck_drawable);
    EXPECT_TRUE(seen->deck_around_eye);
    EXPECT_TRUE(seen->shadow_ready);
    const std::string shadow = last_line(errors, "cloud_shadow_stats ");
    EXPECT_FALSE(shadow.empty());
    EXPECT_EQ(shadow.find(" logical_bytes=0 "), std::string::npos) << shadow;
    EXPECT_EQ(shadow.find("size=0x0"), std::string::npos) << shadow;

    ASSERT_EQ(seen->image.size(), std::size_t{kWidth} * kHeight * 4);
    // The sky's gradient is even across each row: over the top rows, where
    // the deck is seen from below, clouds are what stands out of it.
    EXPECT_GT(clouded_sky_pixels(seen->image), kWidth) << "no clouds over the sky";
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(TOVEK_TEST_OUTPUT) / "client", ec);
    std::cout << "frame: " << gpu::testing::write_png("client/cloud_slots", kWidth, kHeight, seen->image).string()
              << "\n";
}

// A figure of a printed line, `key=value`; none when the line lacks it.
std::optional<std::uint64_t> figure(const std::string& line, const std::string& key) {
    const auto at = line.find(" " + key + "=");
    if (at == std::string::npos) return std::nullopt;
    return std::strtoull(line.c_str() + at + key.size() + 2, nullptr, 10);
}

// The weather's plan is made in its own slot with that slot's share: the
// frames whose rotation puts it before meshing offer the weather time, and
// the rain (which wants drops) its share, enough for the first drop that
// teaches its cost, although the frame leaves the renderer nothing over.
// (Planned with what the frame leaves over, the weather would never be
// offered any time here.) The frames whose slot comes after meshing offer
// nothing, so the drop is never held for a whole second and never drawn.
TEST(FrameSlotsGl, TheWeatherIsPlannedInItsSlotWhenMeshingTakesAllTheTimeLeft) {
    CommandLine options;
    options.trace_frames = true;
    SlowMeshingRun run;
    ::testing::internal::CaptureStderr();
    run_slow_meshing(options, run);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(run.seen);
    EXPECT_EQ(run.most_left, sim::Duration{});

    std::size_t traced = 0, offered = 0, afforded = 0;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("renderer_trace ")) continue;
        ++traced;
        const auto offer = figure(line, "weather_offered_us");
        const auto reserved = figure(line, "weather_reserved_us");
        ASSERT_TRUE(offer && reserved) << line;
        EXPECT_LE(*reserved, *offer) << line;
        if (*offer == 0) continue;
        ++offered;
        if (figure(line, "rain_offered_us").value_or(0) > 0 && figure(line, "rain_raw").value_or(0) > 0) ++afforded;
    }
    EXPECT_GT(traced, 77u);
    EXPECT_GT(offered, 0u) << "no frame offered the weather time";
    EXPECT_GT(afforded, 0u) << "no frame could afford rain";
}

}  // namespace
}  // namespace tovek::client::frame_slots_gl_test
