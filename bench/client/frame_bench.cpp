// The frame's own CPU cost: App::update_frame on a session staged as
// Playing in an open world (and on the front end), with a renderer port
// whose render_frame time is measured and taken out: one that draws nothing,
// and the application's renderer on the GPU layer's recording backend.
// Reported as a share of the 16,666,667 ns tick.

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_app.hpp"
#include "net/session/session_record.hpp"
#include "ui/native_text.hpp"
#include "world/world.hpp"

namespace tovek::client {
namespace {

using Clock = std::chrono::steady_clock;

void frames(benchmark::State& state, bool playing, bool recording) {
    bench::BenchApp bench(recording);
    App& app = bench.app;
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
        bench.clock.advance(std::chrono::nanoseconds(16'666'667));
        const auto start = Clock::now();
        auto presented = app.update_frame();
        total += Clock::now() - start;
        benchmark::DoNotOptimize(presented);
    }
    const double outside = static_cast<double>((total - bench.inside_render()).count()) /
                           static_cast<double>(state.iterations());
    state.counters["outside_render_ns"] = outside;
    state.counters["share_of_tick_pct"] = outside / 16'666'667.0 * 100.0;
}

void BM_Frame_Playing(benchmark::State& state) { frames(state, true, false); }
void BM_Frame_FrontEnd(benchmark::State& state) { frames(state, false, false); }
void BM_Frame_Playing_RecordingBackend(benchmark::State& state) { frames(state, true, true); }
void BM_Frame_FrontEnd_RecordingBackend(benchmark::State& state) { frames(state, false, true); }

BENCHMARK(BM_Frame_Playing);
BENCHMARK(BM_Frame_FrontEnd);
BENCHMARK(BM_Frame_Playing_RecordingBackend);
BENCHMARK(BM_Frame_FrontEnd_RecordingBackend);

}  // namespace
}  // namespace tovek::client
