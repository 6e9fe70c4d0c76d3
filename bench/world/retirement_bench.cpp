#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "world/world.hpp"
#include "world/world_retirement.hpp"

namespace tovek::world::retirement_bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kStone = 0x01556677u;

// A world whose every page slot holds a dense page (one row of stone per
// slot, the rest open), with a water region in every column and a few
// materials: nothing in it is shared.
World full_world(const TerrainCell& size, bool with_water) {
    World w = *World::create({{0, 0, 0},
                              {static_cast<std::int64_t>(size[0]), static_cast<std::int64_t>(size[1]),
                               static_cast<std::int64_t>(size[2])}});
    std::vector<Material> materials;
    for (int i = 0; i < 16; ++i) materials.push_back(Material{.id = "bench.material.with.a.longer.name." + std::to_string(i)});
    if (!w.set_materials(std::move(materials))) std::abort();
    std::vector<std::uint8_t> row(16 * 4);
    for (std::size_t i = 0; i < row.size(); i += 4) {
        row[i] = 0x77;
        row[i + 1] = 0x66;
        row[i + 2] = 0x55;
        row[i + 3] = 0x01;
    }
    for (std::uint64_t z = 0; z < size[2]; z += 16)
        for (std::uint64_t y = 0; y < size[1]; y += 32)
            for (std::uint64_t x = 0; x < size[0]; x += 16)
                if (!w.write_voxel_run(w.absolute({x, y, z}), row)) std::abort();
    if (!with_water) return w;
    std::mt19937_64 rng(3);
    for (std::uint64_t z = 0; z < size[2]; ++z) {
        for (std::uint64_t x = 0; x < size[0]; ++x) {
            WaterRegion r;
            r.x0 = x;
            r.z0 = z;
            r.x1 = x + 1;
            r.z1 = z + 1;
            r.bottom = 2;
            r.top = 3 * 256 + rng() % 4096;
            r.style.opacity = 255;
            r.flow = {static_cast<std::int16_t>(rng() % 64), 0};
            if (!w.replace_water_column(x, z, std::span(&r, 1))) std::abort();
        }
    }
    return w;
}

WorldRetirement retirement_for(const World& w) {
    auto r = WorldRetirement::with_capacity(w, WorldRetirement::stack_bytes(w));
    if (!r) std::abort();
    return std::move(*r);
}

// The largest single step: the root of a one-level world whose 512 children
// are all pages, so the step moves 512 references to the stack and frees an
// interior node. Timed alone, on a fresh world each time.
void BM_RetirementLargestStep(benchmark::State& state) {
    const World shape = full_world({128, 256, 128}, false);
    WorldRetirement r = retirement_for(shape);
    for (auto _ : state) {
        World w = full_world({128, 256, 128}, false);
        if (r.start(std::move(w)).has_value()) std::abort();
        const auto t0 = Clock::now();
        const std::uint64_t done = r.step(1);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(done);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        r.step(~std::uint64_t{0});
    }
}
BENCHMARK(BM_RetirementLargestStep)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// Retiring a full 512 x 64 x 512 world (2,048 dense pages, 262,144 water
// columns, their index entries and materials) step by step, in steps of 64
// as a disposal queue would run them. Reports the slowest single step too.
void BM_RetireWorld512x64x512(benchmark::State& state) {
    const TerrainCell size{512, 64, 512};
    const World shape = *World::create({{0, 0, 0}, {512, 64, 512}});
    WorldRetirement r = retirement_for(shape);
    double slowest_ns = 0;
    long largest_release = 0;
    double release_ns = 0;
    std::uint64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        World w = full_world(size, true);
        state.ResumeTiming();
        if (r.start(std::move(w)).has_value()) std::abort();
        steps = 0;
        while (true) {
            const std::uint64_t done = r.step(64);
            steps += done;
            if (done < 64) break;
        }
    }
    // The slowest single step of one more retirement, timed step by step.
    {
        World w = full_world(size, true);
        if (r.start(std::move(w)).has_value()) std::abort();
        while (true) {
            const long heap_before = static_cast<long>(mallinfo2().arena);
            const auto t0 = Clock::now();
            const std::uint64_t done = r.step(1);
            const auto t1 = Clock::now();
            if (done == 0) break;
            const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
            slowest_ns = std::max(slowest_ns, ns);
            // The step in which the allocator handed the most heap back to
            // the system, the cost a preemption cannot explain.
            const long released = heap_before - static_cast<long>(mallinfo2().arena);
            if (released > largest_release) {
                largest_release = released;
                release_ns = ns;
            }
        }
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["slowest_step_ns"] = slowest_ns;
    state.counters["largest_heap_release_mb"] = static_cast<double>(largest_release) / (1 << 20);
    state.counters["release_step_ns"] = release_ns;
}
BENCHMARK(BM_RetireWorld512x64x512)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovek::world::retirement_bench
