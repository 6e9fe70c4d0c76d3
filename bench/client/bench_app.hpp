#pragma once

// The application as the client benchmarks drive it: an offline session on a
// manual clock, a fake event loop, and a renderer port that draws nothing and
// keeps the time spent inside render_frame so the benchmark can take it out.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "client/app.hpp"
#include "platform/window/fake_event_loop.hpp"

namespace tovek::client::bench {

struct NullRenderer final : Renderer {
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
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(interface.vertices.size());
        inside += std::chrono::steady_clock::now() - start;
        return RenderedFrame{true, {}, {}};
    }
};

struct QuietLines final : net::LineSink {
    void write_line(std::string_view) override {}
};

// Owns everything the App refers to; the App is resumed on the fake loop.
struct BenchApp {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(10)}};
    window::FakeEventLoop loop{&clock};
    CapturedLines errors;
    QuietLines session_lines;
    net::SessionEnvironment env = [this] {
        net::SessionEnvironment e;
        e.clock = &clock;
        e.lines = &session_lines;
        return e;
    }();
    NullRenderer* renderer = nullptr;
    AppServices services{&clock,
                         [this](const std::shared_ptr<window::Window>&) -> core::Result<std::unique_ptr<Renderer>> {
                             auto r = std::make_unique<NullRenderer>();
                             renderer = r.get();
                             return std::unique_ptr<Renderer>(std::move(r));
                         },
                         &errors,
                         {},
                         {},
                         {}};
    App app{AppParts{*ClientSession::offline(env), std::make_shared<NativeText>(), Settings{}, CommandLine{}, {}, {}},
            services};

    BenchApp() { app.resumed(loop); }
    BenchApp(const BenchApp&) = delete;
    BenchApp& operator=(const BenchApp&) = delete;
};

}  // namespace tovek::client::bench
