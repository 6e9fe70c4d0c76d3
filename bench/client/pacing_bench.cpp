// Frame pacing accuracy: the window loop waking at the pacer's deadlines
// (SDL's dummy video driver, no window) against a plain sleep_until loop at
// the same targets. Reports mean and 99th percentile of |interval - target|.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "client/frame/frame_pacer.hpp"
#include "platform/window/sdl_event_loop.hpp"

namespace tovek::client {
namespace {

// Intervals measured per run. Both loops need one more wake-up than this, since the first has no
// earlier one to measure from; at 60 Hz a run lasts about 33 s.
constexpr int kFrames = 2000;

// Takes the errors by value because it sorts them in place, which lets the percentile and the
// maximum be read by position: with 2000 samples the 99th percentile is element 1980. The list
// must not be empty.
void report(benchmark::State& state, std::vector<double> errors_us) {
    std::sort(errors_us.begin(), errors_us.end());
    double sum = 0;
    for (double e : errors_us) sum += e;
    state.counters["mean_us"] = sum / errors_us.size();
    state.counters["p99_us"] = errors_us[static_cast<std::size_t>(errors_us.size() * 0.99)];
    state.counters["max_us"] = errors_us.back();
}

struct PacedApp : window::Application {
    FramePacer pacer;
    std::uint32_t fps = 60;
    std::vector<double> errors_us;
    // The clock's epoch value means that no frame has been counted yet.
    std::chrono::steady_clock::time_point last{};
    double target_us = 0;

    void resumed(window::ActiveLoop& loop) override {
        // A deadline of now lets pacing start without first waiting out a period.
        pacer.deadline = std::chrono::steady_clock::now();
        loop.set_wait_until(pacer.deadline);
    }
    void window_event(window::ActiveLoop&, window::WindowId, const window::WindowEvent&) override {}
    void device_event(window::ActiveLoop&, window::DeviceId, const window::DeviceEvent&) override {}
    void about_to_wait(window::ActiveLoop& loop) override {
        const auto now = std::chrono::steady_clock::now();
        if (pacer.on_deadline(now, fps, false, true, false)) {
            if (last != std::chrono::steady_clock::time_point{}) {
                const double interval = std::chrono::duration<double, std::micro>(now - last).count();
                errors_us.push_back(std::fabs(interval - target_us));
            }
            last = now;
            pacer.after_redraw(now, true);
            // Leaves before another wait is set; the first counted wake-up adds no error, so this
            // is reached on the 2001st.
            if (errors_us.size() == kFrames) return loop.exit();
        }
        loop.set_wait_until(pacer.deadline);
    }
};

void BM_LoopPacing(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    for (auto _ : state) {
        auto loop = window::EventLoopBuilder{}.build();
        if (!loop.ok()) {
            state.SkipWithError(loop.error().text().c_str());
            return;
        }
        PacedApp app;
        app.fps = static_cast<std::uint32_t>(state.range(0));
        app.target_us = 1e6 / app.fps;
        (void)(*loop)->run_app(app);
        report(state, std::move(app.errors_us));
    }
}

void BM_SleepPacing(benchmark::State& state) {
    for (auto _ : state) {
        // Rounded to whole nanoseconds, so 144 Hz gives 6,944,444 ns, while the target below keeps
        // its fraction.
        const auto period = std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(1e9 / state.range(0))));
        const double target_us = 1e6 / state.range(0);
        std::vector<double> errors;
        auto next = std::chrono::steady_clock::now();
        auto last = next;
        for (int i = 0; i <= kFrames; ++i) {
            // Steps from the previous target, not from the actual wake-up, so lateness doesn't
            // accumulate. A single wake-up 100 us late therefore counts twice: one interval 100 us
            // long, the next 100 us short.
            next += period;
            std::this_thread::sleep_until(next);
            const auto now = std::chrono::steady_clock::now();
            if (i > 0) errors.push_back(std::fabs(std::chrono::duration<double, std::micro>(now - last).count() - target_us));
            last = now;
        }
        report(state, std::move(errors));
    }
}

// One iteration is already a full run, and report overwrites the counters each time.
BENCHMARK(BM_LoopPacing)->Arg(60)->Arg(144)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SleepPacing)->Arg(60)->Arg(144)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovek::client
