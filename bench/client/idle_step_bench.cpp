// The idle step's own cost with a session whose tick costs nothing: a step
// with no tick due, and a step that runs the one tick due. Each is reported
// beside its share of the 16,666,667 ns tick (goal: at most 0.3 %).

#include <benchmark/benchmark.h>

#include <chrono>

#include "client/app.hpp"
#include "platform/window/fake_event_loop.hpp"

namespace tovek::client {
namespace {

struct IdleRenderer final : Renderer {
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
    core::Result<RenderedFrame> render_frame(const FrameInputs&, draw2d::InterfaceGeometry&) override {
        return RenderedFrame{true, {}, {}};
    }
};

struct QuietLines final : net::LineSink {
    void write_line(std::string_view) override {}
};

void idle_steps(benchmark::State& state, bool tick_due) {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(10)}};
    window::FakeEventLoop loop{&clock};
    CapturedLines errors;
    QuietLines session_lines;
    net::SessionEnvironment env;
    env.clock = &clock;
    env.lines = &session_lines;
    AppServices services{&clock,
                         [](const std::shared_ptr<window::Window>&) -> core::Result<std::unique_ptr<Renderer>> {
                             return std::unique_ptr<Renderer>(std::make_unique<IdleRenderer>());
                         },
                         &errors};
    App app(AppParts{*ClientSession::offline(env), std::make_shared<NativeText>(), Settings{}, CommandLine{}, {}, {}},
            services);
    app.resumed(loop);
    const auto tick = std::chrono::nanoseconds(16'666'667);
    std::chrono::nanoseconds total{0};
    for (auto _ : state) {
        if (tick_due) clock.advance(tick);
        const auto start = std::chrono::steady_clock::now();
        app.about_to_wait(loop);
        total += std::chrono::steady_clock::now() - start;
    }
    const double mean_ns = static_cast<double>(total.count()) / static_cast<double>(state.iterations());
    state.counters["share_of_tick_pct"] = mean_ns / 16'666'667.0 * 100.0;
    state.counters["ticks_run"] = static_cast<double>(app.ticks());
}

void BM_IdleStep_NoTickDue(benchmark::State& state) { idle_steps(state, false); }
void BM_IdleStep_OneTickDue(benchmark::State& state) { idle_steps(state, true); }

BENCHMARK(BM_IdleStep_NoTickDue);
BENCHMARK(BM_IdleStep_OneTickDue);

}  // namespace
}  // namespace tovek::client
