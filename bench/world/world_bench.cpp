#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "world/world.hpp"
#include "world/world_ray_query.hpp"

namespace tovek::world::world_bench {
namespace {

constexpr std::uint32_t kStone = 0x01556677u;

Position at(const Cell3& cell, const Offset3& offset = {0.5f, 0.5f, 0.5f}) { return *Position::create(cell, offset); }

void fill_row(World& w, std::int64_t y, std::int64_t z, std::int64_t x0, std::int64_t x1) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(x1 - x0) * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = 0x77;
        bytes[i + 1] = 0x66;
        bytes[i + 2] = 0x55;
        bytes[i + 3] = 0x01;
    }
    if (!w.write_voxel_run({x0, y, z}, bytes)) std::abort();
}

// An empty world 131,072 cells long: its root is one empty node, so a ray
// of any length crosses it in one skip.
void BM_RayEmptyWorld(benchmark::State& state) {
    const float length = static_cast<float>(state.range(0));
    World w = *World::create({{0, 0, 0}, {131072, 64, 64}});
    for (auto _ : state) benchmark::DoNotOptimize(w.cast_ray_hit(at({10, 30, 30}), {1.0f, 0.0f, 0.0f}, length));
}
BENCHMARK(BM_RayEmptyWorld)->Arg(1000)->Arg(100000);

// The same world with a solid voxel every 1,024 cells along the ray's row,
// 200 cells below it: the ray passes one empty node after another, so the
// cost grows with the nodes passed, not with the cells.
void BM_RayScatteredPages(benchmark::State& state) {
    const float length = static_cast<float>(state.range(0));
    World w = *World::create({{0, 0, 0}, {131072, 512, 64}});
    for (std::int64_t x = 0; x < 131072; x += 1024)
        if (!w.set_voxel({x, 10, 30}, kStone)) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(w.cast_ray_hit(at({10, 210, 30}), {1.0f, 0.0f, 0.0f}, length));
}
BENCHMARK(BM_RayScatteredPages)->Arg(1000)->Arg(100000);

// A ray 1,000 cells along a row of pages that hold a stone floor just below
// it: every cell lies in a page, so the ray steps cell by cell, and ends at
// a wall.
void BM_RayDenseTerrain(benchmark::State& state) {
    World w = *World::create({{0, 0, 0}, {1024, 64, 64}});
    for (std::int64_t z = 24; z < 40; ++z)
        for (std::int64_t y = 0; y < 10; ++y) fill_row(w, y, z, 0, 1024);
    if (!w.set_voxel({1010, 10, 30}, kStone)) std::abort();
    for (auto _ : state) {
        const RayCast r = w.cast_ray_hit(at({10, 10, 30}), {1.0f, 0.0f, 0.0f}, 2000.0f);
        if (r.state != RayCast::kKnown) state.SkipWithError("no hit");
        benchmark::DoNotOptimize(r);
    }
    state.counters["cells"] = 1000;
    state.counters["ns_per_cell"] =
        benchmark::Counter(1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RayDenseTerrain);

// Every cell of one 16 x 32 x 16 chunk of a terrain floor in mesher order
// through the cursor: the cached page answers almost every cell.
void BM_WorldCursorChunkScan(benchmark::State& state) {
    World w = *World::create({{0, 0, 0}, {64, 64, 64}});
    for (std::int64_t z = 0; z < 64; ++z)
        for (std::int64_t y = 0; y < 20; ++y) fill_row(w, y, z, 0, 64);
    for (auto _ : state) {
        WorldCursor cursor(w);
        int closed = 0;
        for (std::int64_t z = 16; z < 32; ++z)
            for (std::int64_t y = 0; y < 32; ++y)
                for (std::int64_t x = 16; x < 32; ++x) closed += cursor.closed_cell({x, y, z});
        benchmark::DoNotOptimize(closed);
    }
    state.counters["ns_per_cell"] =
        benchmark::Counter(16 * 32 * 16, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WorldCursorChunkScan);

// The map decoder's path: whole rows of a 256 x 64 x 256 world written with
// write_voxel_run into a fresh world, in voxels per second.
void BM_DecodeRows_256x64x256(benchmark::State& state) {
    std::vector<std::uint8_t> row(256 * 4);
    for (std::size_t i = 0; i < row.size(); i += 4) {
        row[i] = static_cast<std::uint8_t>(i);
        row[i + 1] = 0x66;
        row[i + 2] = 0x55;
        row[i + 3] = (i / 4) % 5 == 0 ? 0x00 : 0x01;
        if (row[i + 3] == 0) row[i] = row[i + 1] = row[i + 2] = 0;
    }
    for (auto _ : state) {
        World w = *World::create({{0, 0, 0}, {256, 64, 256}});
        for (std::int64_t z = 0; z < 256; ++z)
            for (std::int64_t y = 0; y < 64; ++y)
                if (!w.write_voxel_run({0, y, z}, row)) std::abort();
        benchmark::DoNotOptimize(w.byte_size());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 64 * 256);
}
BENCHMARK(BM_DecodeRows_256x64x256)->Unit(benchmark::kMillisecond);

// A lake of 64 x 64 columns, 20 cells deep, with some flow.
World lake() {
    World w = *World::create({{-100, -20, -100}, {100, 60, 100}});
    for (std::uint64_t x = 0; x < 64; ++x)
        for (std::uint64_t z = 0; z < 64; ++z) {
            WaterRegion r;
            r.x0 = x;
            r.z0 = z;
            r.x1 = x + 1;
            r.z1 = z + 1;
            r.bottom = 0;
            r.top = 20 * 256 + 100;
            r.flow = {static_cast<std::int16_t>(x * 3), -40};
            if (!w.replace_water_column(x, z, std::span(&r, 1))) std::abort();
        }
    return w;
}

// A player-sized box (0.6 x 1.8 x 0.6) standing half in the water.
void BM_WaterInBox_PlayerBox(benchmark::State& state) {
    const World w = lake();
    const Position lo = at({-70, -2, -70}, {0.2f, 0.5f, 0.7f});
    const Position hi = at({-69, 0, -69}, {0.8f, 0.3f, 0.3f});
    for (auto _ : state) benchmark::DoNotOptimize(w.water_in_box(lo, hi));
}
BENCHMARK(BM_WaterInBox_PlayerBox);

// The same box far from the lake: dry columns.
void BM_WaterInBox_NoWaterNearby(benchmark::State& state) {
    const World w = lake();
    const Position lo = at({50, -2, 50}, {0.2f, 0.5f, 0.7f});
    const Position hi = at({51, 0, 51}, {0.8f, 0.3f, 0.3f});
    for (auto _ : state) benchmark::DoNotOptimize(w.water_in_box(lo, hi));
}
BENCHMARK(BM_WaterInBox_NoWaterNearby);

// A world without any water: the early out.
void BM_WaterInBox_NoWaterInWorld(benchmark::State& state) {
    const World w = *World::create({{-100, -20, -100}, {100, 60, 100}});
    const Position lo = at({50, -2, 50}, {0.2f, 0.5f, 0.7f});
    const Position hi = at({51, 0, 51}, {0.8f, 0.3f, 0.3f});
    for (auto _ : state) benchmark::DoNotOptimize(w.water_in_box(lo, hi));
}
BENCHMARK(BM_WaterInBox_NoWaterInWorld);

}  // namespace
}  // namespace tovek::world::world_bench
