// A whole match frame on the CPU: the application joined to the loopback
// game server's match over UDP on 127.0.0.1, with the server's own players
// walking, shooting, building, throwing grenades and smoke, and rain
// falling. The server steps between the client's calls, outside what is
// timed. Each iteration is one tick of the manual clock: the idle step
// (which runs the tick) and the frame, each timed by the thread's CPU clock.
//
// The renderer is the application's own, on a headless surface: on the
// recording backend (no driver at all: the frame's CPU time is all the
// client's), and on GL (llvmpipe here), where the time inside render_frame
// is reported apart so that the driver's share can be read from a profile.
// On the recording backend the driver's stand-in is the command list's
// execution inside Queue::submit; `perf record --call-graph dwarf` and the
// samples under App::update_frame outside Queue::submit give the frame's
// own share. Figures are shares of the 16,666,667 ns tick;
// TOVEK_BENCH_TRACE=1 prints the join's progress.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench_app.hpp"
#include "client/presentation/presentation_preparation.hpp"
#include "net/session/session_fixture.hpp"
#include "frontend/browser/server_browser.hpp"
#include "transport/address_text.hpp"
#include "net/loopback/server/join_fixtures.hpp"
#include "net/session/log_line.hpp"
#include "protocol/social_message.hpp"
#include "ui/interface_state.hpp"
#include "ui/native_text.hpp"

namespace tovek::client {
namespace {

constexpr double kTickNs = 16'666'667.0;

// Keeps the time spent inside render_frame on the thread's CPU clock.
struct CpuTimedRenderer final : tovek::test::ForwardingRenderer {
    using tovek::test::ForwardingRenderer::ForwardingRenderer;
    std::int64_t inside_ns = 0;
    std::uint64_t calls = 0;
    std::uint64_t presented = 0;
    std::string last_error;
    core::Result<RenderedFrame> render_frame(const FrameInputs& in, draw2d::InterfaceGeometry& interface) override {
        const auto start = bench::thread_cpu_ns();
        auto frame = inner_->render_frame(in, interface);
        inside_ns += bench::thread_cpu_ns() - start;
        ++calls;
        if (frame && frame->presented) ++presented;
        if (!frame) last_error = frame.error().text();
        return frame;
    }
};

struct QuietSink final : net::LineSink {
    void write_line(std::string_view) override {}
};

// The server with its match, its own players and the rain, and the
// application joined to it on the manual clock.
struct MatchClient {
    test::SessionWorld world;
    test::LoopbackServer server;
    window::FakeEventLoop loop{&world.clock};
    CapturedLines errors;
    QuietSink asset_lines;
    CpuTimedRenderer* renderer = nullptr;
    std::filesystem::path profile;
    std::optional<App> app;

    explicit MatchClient(gpu::BackendKind backend) {
        static const test::JoinFixture fixture = test::join_fixture(test::FixtureVariant{.rain_and_smoke = true});
        server.join_answer = {test::JoinAnswer::Kind::Serve, 0, {}};
        server.served = fixture.served;
        server.match.emplace(fixture.match);
        server.bots.emplace(6);

        profile = std::filesystem::temp_directory_path() /
                  ("tovek-match-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(profile);
        frontend::BrowserServices browser_services;
        browser_services.clock = &world.clock;
        browser_services.lines = [](std::string_view) {};
        AppServices services;
        services.clock = &world.clock;
        services.errors = &errors;
        services.renderer_factory = [this, backend](const std::shared_ptr<window::Window>& window)
            -> core::Result<std::unique_ptr<Renderer>> {
            auto inner = bench::recording_renderer(window, world.clock, backend);
            if (!inner) return core::fail(inner.error());
            auto r = std::make_unique<CpuTimedRenderer>(std::move(*inner));
            renderer = r.get();
            return std::unique_ptr<Renderer>(std::move(r));
        };
        services.prepare_content = presentation_preparation_factory(world.clock, world::loading_ledger(), asset_lines);
        Settings settings = Settings::built_in();
        settings.fullscreen = false;
        // The program's own join: the command line's address, through the
        // server browser, as `--connect` starts it.
        CommandLine options;
        options.connect = transport::format_socket_address(server.address());
        options.connect_given = true;
        app.emplace(AppParts{*ClientSession::offline(world.env()), std::make_shared<NativeText>(), settings,
                             std::move(options), frontend::ServerBrowser::load(profile, {}, browser_services), {}},
                    services);
        app->resumed(loop);
    }
    ~MatchClient() {
        app.reset();
        std::error_code ignored;
        std::filesystem::remove_all(profile, ignored);
    }
    MatchClient(const MatchClient&) = delete;
    MatchClient& operator=(const MatchClient&) = delete;

    void press(window::KeyCode code) {
        window::KeyboardInput k;
        k.physical.code = code;
        app->window_event(loop, 1, k);
        k.state = window::ElementState::Released;
        app->window_event(loop, 1, k);
    }

    // One tick of the clock: the server's step, then the client's idle
    // step and frame; returns their thread CPU times.
    std::pair<std::int64_t, std::int64_t> step() {
        world.clock.advance(net::client_tick_duration);
        server.step(world.clock.now_monotonic());
        const auto a = bench::thread_cpu_ns();
        app->about_to_wait(loop);
        const auto b = bench::thread_cpu_ns();
        auto presented = app->update_frame();
        const auto c = bench::thread_cpu_ns();
        benchmark::DoNotOptimize(presented);
        return {b - a, c - b};
    }

    // Joins, picks the first team and the rifle, and plays until the first
    // smoke is in the state.
    std::optional<std::string> enter_match() {
        if (!app) return "the join did not start";
        for (int i = 0; i < 20'000; ++i) {
            step();
            // The session is replaced by the join: its record is read anew.
            const auto& r = app->session().record();
            if (i % 500 == 0 && std::getenv("TOVEK_BENCH_TRACE") != nullptr) {
                std::fprintf(stderr, "step %d: %s screen %s health %u smoke %zu players %zu\n", i,
                             std::string(net::session_phase_name(app->session().state())).c_str(),
                             std::string(ui::screen_name(app->interface().screen)).c_str(), r.combat.health,
                             r.latest.smoke.size(), r.latest.players.size());
            }
            if (app->session().state() == net::SessionPhase::Disconnected) {
                return "disconnected: " + app->session().end_reason().value_or("");
            }
            if (app->interface().help_open && i % 30 == 0) press(window::KeyCode::Escape);
            if (app->session().state() != net::SessionPhase::Playing || app->awaiting_session_view()) continue;
            const auto screen = app->interface().screen;
            // The Team screen opens on joining: Enter takes the first team,
            // then the first weapon, as a player's keys do.
            if ((screen == ui::Screen::Team || screen == ui::Screen::Weapon) && i % 20 == 0) {
                press(window::KeyCode::Enter);
            } else if (screen == ui::Screen::Menu && i % 20 == 0) {
                press(window::KeyCode::Escape);
            }
            if (r.combat.health > 0 && screen == ui::Screen::Game && !r.latest.smoke.empty()) return std::nullopt;
        }
        const auto& r = app->session().record();
        return "never in the match with smoke (screen " + std::string(ui::screen_name(app->interface().screen)) +
               ", health " + std::to_string(r.combat.health) + ")";
    }
};

void match_frames(benchmark::State& state, gpu::BackendKind backend) {
    MatchClient client(backend);
    if (auto failed = client.enter_match()) {
        for (const auto& line : client.errors.lines) std::fprintf(stderr, "client: %s\n", line.c_str());
        state.SkipWithError(failed->c_str());
        return;
    }
    App& app = *client.app;
    const std::uint64_t ticks_before = app.ticks();
    const std::uint64_t frames_before = app.frames();
    const std::int64_t render_before = client.renderer->inside_ns;
    const std::uint64_t calls_before = client.renderer->calls;
    const std::uint64_t presented_before = client.renderer->presented;
    std::int64_t idle_ns = 0;
    std::int64_t frame_ns = 0;
    std::size_t players = 0;
    for (auto _ : state) {
        const auto [idle, frame] = client.step();
        idle_ns += idle;
        frame_ns += frame;
        players += app.session().record().latest.players.size();
    }
    const double ticks = static_cast<double>(app.ticks() - ticks_before);
    const double frames = static_cast<double>(app.frames() - frames_before);
    const double inside = static_cast<double>(client.renderer->inside_ns - render_before);
    const double n = static_cast<double>(state.iterations());
    if (!client.renderer->last_error.empty()) std::fprintf(stderr, "frame error: %s\n", client.renderer->last_error.c_str());
    state.counters["tick_pct"] = ticks > 0 ? idle_ns / ticks / kTickNs * 100.0 : 0.0;
    state.counters["frame_pct"] = frame_ns / n / kTickNs * 100.0;
    state.counters["render_frame_pct"] = inside / n / kTickNs * 100.0;
    state.counters["frame_outside_render_pct"] = (frame_ns - inside) / n / kTickNs * 100.0;
    state.counters["ticks_per_iter"] = ticks / n;
    state.counters["frames_per_iter"] = frames / n;
    state.counters["render_calls_per_iter"] = static_cast<double>(client.renderer->calls - calls_before) / n;
    state.counters["presented_per_iter"] = static_cast<double>(client.renderer->presented - presented_before) / n;
    state.counters["players_seen"] = static_cast<double>(players) / n;
    state.counters["smoke_fields"] = static_cast<double>(app.session().record().latest.smoke.size());
}

void BM_MatchFrame_RecordingBackend(benchmark::State& state) { match_frames(state, gpu::BackendKind::Fake); }
void BM_MatchFrame_Gl(benchmark::State& state) { match_frames(state, gpu::BackendKind::Gl); }

BENCHMARK(BM_MatchFrame_RecordingBackend)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchFrame_Gl)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovek::client
