// Water loading, export and retirement at the sizes of a large map.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "world/water_export.hpp"
#include "world/water_load.hpp"
#include "world/water_retire.hpp"
#include "world/world.hpp"

namespace tovek::world::water_load_bench {
namespace {

constexpr std::uint64_t kSide = 1024;  // 1,048,576 columns, levels 2
constexpr std::uint64_t kHeight = 64;

WaterRegion rect(std::uint64_t x0, std::uint64_t z0, std::uint64_t x1, std::uint64_t z1, std::uint64_t bottom,
                 core::u128 top, std::int16_t flow) {
    WaterRegion r;
    r.x0 = x0;
    r.z0 = z0;
    r.x1 = x1;
    r.z1 = z1;
    r.bottom = bottom;
    r.top = top;
    r.style.opacity = 255;
    r.style.color = {20, 60, 120};
    r.flow = {flow, 0};
    return r;
}

// 4 x 4 rectangles over the whole footprint, one region per column.
std::vector<WaterRegion> flat_records() {
    std::vector<WaterRegion> records;
    for (std::uint64_t z = 0; z < kSide; z += 4) {
        for (std::uint64_t x = 0; x < kSide; x += 4) {
            const std::uint64_t bottom = (x / 4 + z / 4) % 8;
            records.push_back(rect(x, z, x + 4, z + 4, bottom, bottom * 256 + 300, static_cast<std::int16_t>(x % 7)));
        }
    }
    return records;
}

// Two regions per column over half the footprint, the upper one first, so
// every column is reversed by the sort.
std::vector<WaterRegion> stacked_records() {
    std::vector<WaterRegion> records;
    for (std::uint64_t z = 0; z < kSide / 2; z += 4) {
        for (std::uint64_t x = 0; x < kSide; x += 4) {
            records.push_back(rect(x, z, x + 4, z + 4, 20, 30 * 256, 3));
            records.push_back(rect(x, z, x + 4, z + 4, 2, 10 * 256 + 5, -3));
        }
    }
    return records;
}

std::uint64_t entries_of(const std::vector<WaterRegion>& records) {
    std::uint64_t n = 0;
    for (const auto& r : records) n += (r.x1 - r.x0) * (r.z1 - r.z0);
    return n;
}

World target_world() {
    return *World::create(WorldBounds{{0, 0, 0}, {std::int64_t(kSide), std::int64_t(kHeight), std::int64_t(kSide)}});
}

WaterLoad finished_builder(const std::vector<WaterRegion>& records) {
    auto builder = WaterBuilder::create({kSide, kHeight, kSide}, records.size(), entries_of(records));
    for (const auto& r : records) (void)builder->accept(r);
    return std::move(*builder->finish());
}

void run_load(benchmark::State& state, const std::vector<WaterRegion>& records) {
    const std::uint64_t entries = entries_of(records);
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<World> world = target_world();
        state.ResumeTiming();
        WaterLoad job = finished_builder(records);
        while (!*job.step(64)) {
        }
        if (!WaterLoad::install(std::move(job), *world)) state.SkipWithError("install failed");
        benchmark::DoNotOptimize(world->region_count);
        state.PauseTiming();
        world.reset();  // freeing the tree is not part of the load
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries));
    state.counters["entries"] = static_cast<double>(entries);
}

void BM_WaterLoad_1M_Entries(benchmark::State& state) {
    static const auto records = flat_records();
    run_load(state, records);
}
BENCHMARK(BM_WaterLoad_1M_Entries)->Unit(benchmark::kMillisecond);

void BM_WaterLoad_1M_Entries_Reversed(benchmark::State& state) {
    static const auto records = stacked_records();
    run_load(state, records);
}
BENCHMARK(BM_WaterLoad_1M_Entries_Reversed)->Unit(benchmark::kMillisecond);

WaterColumns loaded_tree(const std::vector<WaterRegion>& records) {
    WaterLoad job = finished_builder(records);
    while (!*job.step(1024)) {
    }
    World world = target_world();
    WaterLoad::install(std::move(job), world);
    return world.water;
}

// Every column of every page holds water; a block pattern gives rectangles
// of 4 x 4 columns, so each record comes after real comparisons.
void BM_WaterExport_FullPages(benchmark::State& state) {
    static const WaterColumns tree = loaded_tree(flat_records());
    std::uint64_t records = 0;
    for (auto _ : state) {
        WaterExport e = WaterExport::create(tree.root, tree.levels);
        while (!e.finished()) {
            std::uint64_t budget = 4096;
            if (e.next(budget)) ++records;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSide * kSide));
    state.counters["records"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WaterExport_FullPages)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

// The longest single step while retiring a tree of a million regions, and
// while disposing of a load abandoned with every page still buffered. On a
// shared machine any step can be preempted, so besides the largest step of
// all runs this reports the median over runs of each run's largest step,
// and the most heap memory the allocator handed back to the system inside
// one step (the cost that used to make one step take milliseconds).
void BM_WaterRetirement_LargestStep(benchmark::State& state) {
    static const auto records = flat_records();
    double largest_ns = 0;
    double largest_tree_ns = 0;
    double total_ns = 0;
    std::vector<double> all_ns;
    std::vector<double> run_largest_ns;
    long largest_release = 0;
    std::vector<double> release_step_ns;  // per run: the step that released the most
    std::uint64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WaterColumns tree = loaded_tree(records);
        WaterLoad abandoned = finished_builder(records);
        while (abandoned.state() != WaterLoad::State::Building) (void)abandoned.step(1);
        auto water = WaterRetirement::with_capacity(63 * tree.levels + 1);
        state.ResumeTiming();

        double run_ns = 0;
        long run_release = -1;
        double run_release_ns = 0;
        water->start(std::move(tree));
        auto one = [&](auto&& step) {
            const long heap_before = static_cast<long>(mallinfo2().arena);
            const auto t0 = Clock::now();
            const bool more = step();
            const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
            const long released = heap_before - static_cast<long>(mallinfo2().arena);
            largest_release = std::max(largest_release, released);
            if (released > run_release) {
                run_release = released;
                run_release_ns = ns;
            }
            largest_ns = std::max(largest_ns, ns);
            run_ns = std::max(run_ns, ns);
            all_ns.push_back(ns);
            total_ns += ns;
            ++steps;
            return more;
        };
        while (one([&] { return water->step(); })) {
        }
        largest_tree_ns = std::max(largest_tree_ns, largest_ns);
        while (one([&] { return !water_load_step(abandoned, *water, [] { return false; }).finished; })) {
        }
        run_largest_ns.push_back(run_ns);
        release_step_ns.push_back(run_release_ns);
    }
    state.counters["largest_step_us"] = largest_ns / 1000.0;
    state.counters["largest_tree_step_us"] = largest_tree_ns / 1000.0;
    if (!run_largest_ns.empty()) {
        std::sort(run_largest_ns.begin(), run_largest_ns.end());
        state.counters["median_run_largest_us"] = run_largest_ns[run_largest_ns.size() / 2] / 1000.0;
    }
    state.counters["largest_heap_release_mb"] = static_cast<double>(largest_release) / (1 << 20);
    if (!release_step_ns.empty()) {
        std::sort(release_step_ns.begin(), release_step_ns.end());
        state.counters["median_release_step_us"] = release_step_ns[release_step_ns.size() / 2] / 1000.0;
    }
    // The 99.9th percentile shows the steps themselves.
    if (!all_ns.empty()) {
        std::sort(all_ns.begin(), all_ns.end());
        state.counters["p999_step_us"] = all_ns[all_ns.size() * 999 / 1000] / 1000.0;
    }
    state.counters["mean_step_ns"] = steps ? total_ns / static_cast<double>(steps) : 0.0;
    state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WaterRetirement_LargestStep)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
}  // namespace tovek::world::water_load_bench
