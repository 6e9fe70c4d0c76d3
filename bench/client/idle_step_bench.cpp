// The idle step's own cost with a session whose tick costs nothing: a step
// with no tick due, and a step that runs the one tick due. Each is reported
// beside its share of the 16,666,667 ns tick (goal: at most 0.3 %).

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_app.hpp"
#include "ui/native_text.hpp"

namespace tovek::client {
namespace {

void idle_steps(benchmark::State& state, bool tick_due) {
    bench::BenchApp bench;
    App& app = bench.app;
    const auto tick = std::chrono::nanoseconds(16'666'667);
    std::chrono::nanoseconds total{0};
    for (auto _ : state) {
        if (tick_due) bench.clock.advance(tick);
        const auto start = std::chrono::steady_clock::now();
        app.about_to_wait(bench.loop);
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
