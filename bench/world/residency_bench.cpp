#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

#include "world/surface_search.hpp"
#include "world/terrain_residency.hpp"

namespace tovek::world {
namespace {

constexpr TerrainCell kExtents{512, 64, 512};  // 32 x 2 x 32 pages

TerrainResidency admit_every_page(const Terrain& terrain) {
    std::optional<TerrainResidency> plan = TerrainResidency::create(kExtents);
    for (std::uint64_t z = 0; z < kExtents[2]; z += 16)
        for (std::uint64_t y = 0; y < kExtents[1]; y += 32)
            for (std::uint64_t x = 0; x < kExtents[0]; x += 16)
                if (!plan->admit_box(terrain, {x, y, z}, {16, 32, 16}, AdmitMode::DenseValues, ~std::uint64_t{0}))
                    std::abort();
    return std::move(*plan);
}

// The map loader's admission of a whole streamed world, one page slot per
// call; reported per page.
void BM_AdmitPageByPage_512x64x512(benchmark::State& state) {
    const Terrain terrain = Terrain::create(kExtents, RootContent::Unknown);
    for (auto _ : state) {
        TerrainResidency plan = admit_every_page(terrain);
        benchmark::DoNotOptimize(plan);
        state.PauseTiming();
        while (!plan.release_step()) {
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 32 * 2 * 32);
}
BENCHMARK(BM_AdmitPageByPage_512x64x512)->Unit(benchmark::kMicrosecond);

// Releasing that plan step by step: the time reported is the slowest single
// step of each release (a leaf or a branch's child list being freed), the
// counters give the mean step and the number of steps.
void BM_ReleaseStepLargest_512x64x512(benchmark::State& state) {
    const Terrain terrain = Terrain::create(kExtents, RootContent::Unknown);
    double total = 0, steps = 0;
    for (auto _ : state) {
        TerrainResidency plan = admit_every_page(terrain);
        double largest = 0;
        for (bool done = false; !done;) {
            const auto t0 = std::chrono::steady_clock::now();
            done = plan.release_step();
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            largest = std::max(largest, took);
            total += took;
            ++steps;
        }
        state.SetIterationTime(largest);
    }
    state.counters["mean_step_ns"] = total / steps * 1e9;
    state.counters["steps"] = steps / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReleaseStepLargest_512x64x512)->UseManualTime()->Iterations(500)->Unit(benchmark::kNanosecond);

// Rolling ground installed page by page into a streamed world.
Terrain hills() {
    Terrain t = Terrain::create(kExtents, RootContent::Empty);
    std::vector<std::uint32_t> row(kExtents[0]);
    for (std::uint64_t z = 0; z < kExtents[2]; ++z)
        for (std::uint64_t y = 0; y < kExtents[1]; ++y) {
            for (std::uint64_t x = 0; x < kExtents[0]; ++x) {
                const double h = 28 + 10 * std::sin(x * 0.031) + 8 * std::cos(z * 0.023 + x * 0.005);
                row[x] = y < h ? kSolidBit | 0x808080u : 0u;
            }
            t.write_values({0, y, z}, row, 0);
        }
    return t;
}

// The overview map's search over the whole 512 x 512 columns; reported per
// step, with the steps one search takes.
void BM_SurfaceSearchSteps_512x64x512(benchmark::State& state) {
    const Terrain terrain = hills();
    LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        return os::MemoryStatus{std::uint64_t{1} << 40, std::uint64_t{1} << 40, std::uint64_t{1} << 40};
    });
    if (!ledger.refresh()) std::abort();
    LoadingReservation reservation(ledger);
    std::uint64_t steps = 0;
    for (auto _ : state) {
        auto search = TerrainSurfaceSearch::start(terrain, 0, 0, kExtents[0], kExtents[2], reservation);
        if (!search) std::abort();
        while (!search->finished()) {
            search->step();
            ++steps;
        }
        benchmark::DoNotOptimize(search->best());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
    state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SurfaceSearchSteps_512x64x512)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovek::world
