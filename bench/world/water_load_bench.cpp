// Water loading, export and retirement at the sizes of a large map.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "world/water_export.hpp"
#include "world/water_load.hpp"
#include "world/water_retire.hpp"
#include "world/world.hpp"

namespace tovek::world {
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
// while disposing of a load abandoned with every page still buffered.
void BM_WaterRetirement_LargestStep(benchmark::State& state) {
    static const auto records = flat_records();
    double largest_ns = 0;
    double largest_tree_ns = 0;
    double total_ns = 0;
    std::vector<double> all_ns;
    std::uint64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WaterColumns tree = loaded_tree(records);
        WaterLoad abandoned = finished_builder(records);
        while (abandoned.state() != WaterLoad::State::Building) (void)abandoned.step(1);
        auto water = WaterRetirement::with_capacity(63 * tree.levels + 1);
        state.ResumeTiming();

        water->start(std::move(tree));
        auto one = [&](auto&& step) {
            const auto t0 = Clock::now();
            const bool more = step();
            const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
            largest_ns = std::max(largest_ns, ns);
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
    }
    state.counters["largest_step_us"] = largest_ns / 1000.0;
    state.counters["largest_tree_step_us"] = largest_tree_ns / 1000.0;
    // The largest step can include a preemption on a busy machine; the
    // 99.9th percentile shows the steps themselves.
    if (!all_ns.empty()) {
        std::sort(all_ns.begin(), all_ns.end());
        state.counters["p999_step_us"] = all_ns[all_ns.size() * 999 / 1000] / 1000.0;
    }
    state.counters["mean_step_ns"] = steps ? total_ns / static_cast<double>(steps) : 0.0;
    state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WaterRetirement_LargestStep)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tovek::world
