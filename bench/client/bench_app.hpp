#pragma once

// The application as the client benchmarks drive it: an offline session on a
// manual clock, a fake event loop, and a renderer port that keeps the time
// spent inside render_frame so the benchmark can take it out. The port is
// either one that draws nothing or the application's own renderer on the GPU
// layer's recording backend (a headless surface, no bytes kept).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "client/app/app.hpp"
#include "client/app/app_parts.hpp"
#include "client/parts/app_services.hpp"
#include "client/shell/output.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/frame/scene_renderer.hpp"
#include "platform/gpu/instance.hpp"
#include "support/client/forwarding_renderer.hpp"
#include "support/client/null_renderer.hpp"
#include "support/platform/fake_event_loop.hpp"
#include "render/renderer.hpp"
#include "net/session/environment.hpp"
#include "platform/os/thread_time.hpp"

namespace tovek::client::bench {

// The calling thread's CPU time in nanoseconds, 0 where the clock cannot be
// read: what a benchmark of the client's own work measures.
inline std::int64_t thread_cpu_ns() {
    const auto t = os::current_thread_cpu_time();
    return t ? static_cast<std::int64_t>(t->count()) : 0;
}

// Draws nothing, and keeps the wall time spent inside render_frame.
struct NullRenderer final : tovek::test::NullRenderer {
    std::chrono::nanoseconds inside{0};
    core::Result<RenderedFrame> render_frame(const FrameInputs&, draw2d::InterfaceGeometry& interface) override {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(interface.vertices.size());
        inside += std::chrono::steady_clock::now() - start;
        return RenderedFrame{true, {}, {}};
    }
};

// Keeps the wall time spent inside render_frame.
struct TimedRenderer final : tovek::test::ForwardingRenderer {
    using ForwardingRenderer::ForwardingRenderer;
    std::chrono::nanoseconds inside{0};
    core::Result<RenderedFrame> render_frame(const FrameInputs& in, draw2d::InterfaceGeometry& interface) override {
        const auto start = std::chrono::steady_clock::now();
        auto frame = inner_->render_frame(in, interface);
        inside += std::chrono::steady_clock::now() - start;
        return frame;
    }
};

// The application's renderer on a headless surface of the window's size,
// drawn by the recording backend, which keeps no bytes and no event list,
// or by another backend (GL: the driver on the machine, llvmpipe here).
inline core::Result<std::unique_ptr<Renderer>> recording_renderer(const std::shared_ptr<window::Window>& window,
                                                                  const os::Clock& clock,
                                                                  gpu::BackendKind backend = gpu::BackendKind::Fake) {
    gpu::Instance instance(gpu::InstanceDescriptor{{backend}, std::uint64_t(4) << 30});
    instance.test_hooks().record_fake_contents = false;
    render::StartupOptions options;
    options.print_line = [](std::string_view) {};
    options.fault_environment.settings_path = [] { return std::optional<std::filesystem::path>(); };
    options.fault_environment.print_line = [](std::string_view) {};
    options.clock = &clock;
    const window::Size size = window->inner_size();
    auto started = render::start_renderer(
        std::move(instance), [size](gpu::Instance& i) { return i.create_headless_surface(size.width, size.height); },
        options);
    if (!started) return core::fail(started.error());
    return scene_renderer_over(window, std::move(*started));
}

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
    NullRenderer* renderer = nullptr;       // the drawing-nothing port
    TimedRenderer* timed = nullptr;         // the recording backend's, timed
    bool recording = false;
    AppServices services{&clock,
                         [this](const std::shared_ptr<window::Window>& window)
                             -> core::Result<std::unique_ptr<Renderer>> {
                             if (recording) {
                                 auto inner = recording_renderer(window, clock);
                                 if (!inner) return core::fail(inner.error());
                                 auto r = std::make_unique<TimedRenderer>(std::move(*inner));
                                 timed = r.get();
                                 return std::unique_ptr<Renderer>(std::move(r));
                             }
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

    explicit BenchApp(bool on_recording_backend = false) : recording(on_recording_backend) { app.resumed(loop); }
    // The time the port spent inside render_frame.
    std::chrono::nanoseconds inside_render() const { return timed ? timed->inside : renderer->inside; }
    BenchApp(const BenchApp&) = delete;
    BenchApp& operator=(const BenchApp&) = delete;
};

}  // namespace tovek::client::bench
