#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "world/water_columns.hpp"
#include "world/world.hpp"
#include "world/world_water_query.hpp"

namespace tovek::world::water_columns_bench {
namespace {

constexpr std::uint64_t kSide = 1024;

WaterRegion column_region(std::uint64_t x, std::uint64_t z, std::uint64_t bottom, core::u128 top) {
    WaterRegion r;
    r.x0 = x;
    r.z0 = z;
    r.x1 = x + 1;
    r.z1 = z + 1;
    r.bottom = bottom;
    r.top = top;
    r.style.opacity = 200;
    return r;
}

// A 1024 x 1024 footprint (levels 2) where every third column holds a lake
// and some columns a second region above it.
WaterColumns wet_world() {
    WaterColumns columns = WaterColumns::known_dry(kSide, kSide);
    std::vector<WaterRegion> regions;
    for (std::uint64_t z = 0; z < kSide; ++z) {
        for (std::uint64_t x = 0; x < kSide; ++x) {
            if ((x + z) % 3 != 0) continue;
            regions = {column_region(x, z, 10, 20 * 256 + 77)};
            if (x % 5 == 0) regions.push_back(column_region(x, z, 30, 31 * 256));
            columns.set_column_regions(x, z, regions);
        }
    }
    return columns;
}

struct Probe {
    std::uint64_t x, z, h;
};

void BM_WaterRegionAtRandom(benchmark::State& state) {
    const WaterColumns columns = wet_world();
    std::mt19937_64 rng(7);
    std::vector<Probe> probes(4096);
    for (auto& p : probes) p = {rng() % kSide, rng() % kSide, rng() % 40};
    std::size_t i = 0;
    for (auto _ : state) {
        const Probe& p = probes[i++ & 4095];
        benchmark::DoNotOptimize(region_containing(columns.regions_of(p.x, p.z), p.h));
    }
}
BENCHMARK(BM_WaterRegionAtRandom);

// The same read through the world: bounds, region count and the closed-cell
// test (terrain and water knowledge) before the column search.
void BM_WaterRegionAtWorld(benchmark::State& state) {
    const std::int64_t half = static_cast<std::int64_t>(kSide / 2);
    auto world = World::create(WorldBounds{{-half, -32, -half}, {half, 64, half}});
    if (!world) {
        state.SkipWithError("world");
        return;
    }
    const WaterColumns wet = wet_world();
    for (std::uint64_t z = 0; z < kSide; ++z) {
        for (std::uint64_t x = 0; x < kSide; ++x) {
            const auto regions = wet.regions_of(x, z);
            if (!regions.empty()) world->replace_water_column(x, z, regions);
        }
    }
    std::mt19937_64 rng(7);
    std::vector<Cell3> probes(4096);
    for (auto& p : probes) {
        p = {static_cast<std::int64_t>(rng() % kSide) - half, static_cast<std::int64_t>(rng() % 40) - 32,
             static_cast<std::int64_t>(rng() % kSide) - half};
    }
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(water_region_at(*world, probes[i++ & 4095]));
}
BENCHMARK(BM_WaterRegionAtWorld);

// The copy-on-write path: the tree shares every node with a snapshot, so
// the edit copies two interior nodes and a page of about 100 regions, and
// the replaced path is released when the next round's copy is taken.
void BM_WaterSetColumnSharedPage(benchmark::State& state) {
    const WaterColumns snapshot = wet_world();
    std::mt19937_64 rng(9);
    std::vector<WaterRegion> regions(1);
    for (auto _ : state) {
        WaterColumns live = snapshot;
        const std::uint64_t x = rng() % kSide, z = rng() % kSide;
        regions[0] = column_region(x, z, 2, 9 * 256);
        benchmark::DoNotOptimize(live.set_column_regions(x, z, regions));
    }
}
BENCHMARK(BM_WaterSetColumnSharedPage);

// The same edit on a tree that owns its nodes.
void BM_WaterSetColumnPrivate(benchmark::State& state) {
    WaterColumns live = wet_world();
    std::mt19937_64 rng(9);
    std::vector<WaterRegion> regions(1);
    for (auto _ : state) {
        const std::uint64_t x = rng() % kSide, z = rng() % kSide;
        regions[0] = column_region(x, z, 2, 9 * 256);
        benchmark::DoNotOptimize(live.set_column_regions(x, z, regions));
    }
}
BENCHMARK(BM_WaterSetColumnPrivate);

}  // namespace
}  // namespace tovek::world::water_columns_bench
