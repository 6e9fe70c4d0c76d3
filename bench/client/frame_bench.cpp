// The frame's own CPU cost: App::update_frame on a session staged as
// Playing in an open world (and on the front end), with a renderer port
// whose render_frame time is measured and taken out. Reported as a share of
// the 16,666,667 ns tick.

#include <benchmark/benchmark.h>

#include <chrono>

#include "client/app.hpp"
#include "platform/window/fake_event_loop.hpp"
#include "world/world.hpp"

namespace tovek::client {
namespace {

using Clock = std::chrono::steady_clock;

struct TimedRenderer final : Renderer {
    std::chrono::nanoseconds inside{0};
    std::optional<std::string> frame_error() const override { return std::nullopt; }
    std::uint8_t fault_kind() const override { return 0; }
    void resize(std::uint32_t, std::uint32_t) override {}
    bool present_mode_vsync() const override { return true; }
    void set_present_mode_vsync(bool) override {}
    void rebuild_camera_group() override {}
    std::uint64_t largest_buffer() const override { return 268'435'456; }
    void clear_application_atlas() override {}
    std::optional<std::string> prepare_idle(const world::World&, std::uint64_t, sim::Duration) override {
        return std::nullopt;
    }
    void set_render_scale(float, SurfaceSize, SurfaceSize) override {}
    void reset_world(const world::World&) override {}
    void apply_world_changes(const world::World&, std::span<const world::Cell3>,
                             std::span<const std::pair<std::int64_t, std::int64_t>>) override {}
    std::optional<std::string> prepare_chunks(const FrameView&, sim::Duration, bool) override { return std::nullopt; }
    bool plan_chunk_budget(float, float) override { return true; }
    core::Result<RenderedFrame> render_frame(const FrameInputs&, draw2d::InterfaceGeometry& interface) override {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(interface.vertices.size());
        inside += Clock::now() - start;
        return RenderedFrame{true, {}, {}};
    }
};

struct QuietLines final : net::LineSink {
    void write_line(std::string_view) override {}
};

void frames(benchmark::State& state, bool playing) {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(10)}};
    window::FakeEventLoop loop{&clock};
    CapturedLines errors;
    QuietLines session_lines;
    net::SessionEnvironment env;
    env.clock = &clock;
    env.lines = &session_lines;
    TimedRenderer* renderer = nullptr;
    AppServices services{&clock,
                         [&renderer](const std::shared_ptr<window::Window>&) -> core::Result<std::unique_ptr<Renderer>> {
                             auto r = std::make_unique<TimedRenderer>();
                             renderer = r.get();
                             return std::unique_ptr<Renderer>(std::move(r));
                         },
                         &errors};
    App app(AppParts{*ClientSession::offline(env), std::make_shared<NativeText>(), Settings{}, CommandLine{}, {}, {}},
            services);
    app.resumed(loop);
    if (playing) {
        auto& r = app.session().record();
        r.state = net::SessionPhase::Playing;
        r.world = world::World::create(world::WorldBounds{{0, 0, 0}, {256, 128, 256}});
        r.session = 7;
        r.view = 2;
        r.own_player.spawn_counter = 1;
        r.body.position = world::Position{{128, 64, 128}, {0.5f, 0.0f, 0.5f}};
    }
    std::chrono::nanoseconds total{0};
    for (auto _ : state) {
        clock.advance(std::chrono::nanoseconds(16'666'667));
        const auto start = Clock::now();
        auto presented = app.update_frame();
        total += Clock::now() - start;
        benchmark::DoNotOptimize(presented);
    }
    const double outside = static_cast<double>((total - renderer->inside).count()) /
                           static_cast<double>(state.iterations());
    state.counters["outside_render_ns"] = outside;
    state.counters["share_of_tick_pct"] = outside / 16'666'667.0 * 100.0;
}

void BM_Frame_Playing(benchmark::State& state) { frames(state, true); }
void BM_Frame_FrontEnd(benchmark::State& state) { frames(state, false); }

BENCHMARK(BM_Frame_Playing);
BENCHMARK(BM_Frame_FrontEnd);

}  // namespace
}  // namespace tovek::client
