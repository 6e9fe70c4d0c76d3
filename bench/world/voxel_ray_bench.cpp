/*
 * Measures three costs of a voxel ray: walking through a 400-cell cube one step at a time, passing
 * the same cube with a single skip_box call, and building the ray. The first two take ray and cube
 * from one helper, so their times compare directly.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "world/voxel_ray.hpp"

namespace tovek::world {
namespace {

// A ray through a box sized so that stepping across it enters about 1,000
// cells: x, y and z boundaries in the ratio 0.6 : 0.5 : 0.4.
struct Crossing {
    VoxelRay ray;
    Cell3 min;
    Cell3 max;
};

// Only the offset from base matters to the shape. The x face is reached first, after 399 x
// boundaries; by then y has crossed 332 and z 266, 997 in all.
Crossing crossing(std::int64_t base) {
    const Cell3 min{base, base, base};
    const Cell3 max{base + 400, base + 400, base + 400};
    const Position start{{base + 1, base + 2, base + 3}, {0.25f, 0.5f, 0.75f}};
    const auto ray = VoxelRay::create(start, {0.6f, 0.5f, 0.4f}, 1e6f, {base - 1000, base - 1000, base - 1000},
                                      {base + 1000, base + 1000, base + 1000});
    return {*ray, min, max};
}

// Half-open: a cell at base + 400 is already outside.
bool inside(const Cell3& c, const Cell3& min, const Cell3& max) {
    for (int i = 0; i < 3; ++i)
        if (c[i] < min[i] || c[i] >= max[i]) return false;
    return true;
}

void BM_VoxelRayStepAcross(benchmark::State& state) {
    const Crossing c = crossing(state.range(0));
    std::int64_t cells = 0;
    for (auto _ : state) {
        // Stepping changes the ray, so each iteration starts from a fresh copy.
        VoxelRay ray = c.ray;
        // Reset so that the count covers one crossing; the rate below multiplies it by the
        // iterations.
        cells = 0;
        while (inside(ray.cell, c.min, c.max)) {
            ray.step();
            ++cells;
        }
        benchmark::DoNotOptimize(ray);
    }
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["ns_per_cell"] =
        benchmark::Counter(static_cast<double>(cells) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The second base repeats the crossing at huge coordinates, where base + 1000 still fits in 64
// signed bits.
BENCHMARK(BM_VoxelRayStepAcross)->Arg(0)->Arg(std::int64_t{1} << 62)->Unit(benchmark::kNanosecond);

void BM_VoxelRaySkipAcross(benchmark::State& state) {
    const Crossing c = crossing(state.range(0));
    for (auto _ : state) {
        VoxelRay ray = c.ray;
        ray.skip_box(c.min, c.max);
        benchmark::DoNotOptimize(ray);
    }
}
BENCHMARK(BM_VoxelRaySkipAcross)->Arg(0)->Arg(std::int64_t{1} << 62)->Unit(benchmark::kNanosecond);

void BM_VoxelRayCreate(benchmark::State& state) {
    const Position start{{1, 2, 3}, {0.25f, 0.5f, 0.75f}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(VoxelRay::create(start, {0.6f, 0.5f, 0.4f}, 1e6f, {-1000, -1000, -1000}, {1000, 1000, 1000}));
    }
}
BENCHMARK(BM_VoxelRayCreate);

}  // namespace
}  // namespace tovek::world
