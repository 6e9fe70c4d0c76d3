/*
 * Times moving, subtracting and interpolating positions over 1,024 prepared values. Translation
 * runs with small cells and with cells near 2^62, and the second case is repeated through
 * wide::translate on the same input, so the two can be compared directly. Each loop walks the
 * array in a circle.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "world/position.hpp"
#include "world/position_wide.hpp"

namespace tovek::world {
namespace {

// The fixed seed gives every benchmark the same cells for the same spread. With 2^62 the largest
// coordinate is 2^62 + 999, still inside the signed 64-bit range.
std::vector<Position> positions(std::int64_t spread) {
    std::mt19937_64 rng(7);
    std::vector<Position> out(1024);
    for (auto& p : out)
        p = Position{{static_cast<std::int64_t>(rng() % 1000) + spread, 5, -static_cast<std::int64_t>(rng() % 1000) - spread},
                     {0.25f, 0.5f, 0.75f}};
    return out;
}

void BM_Translate_Small(benchmark::State& state) {
    const auto ps = positions(0);
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index without a division and works because 1,024 is a power of two.
        benchmark::DoNotOptimize(ps[i++ & 1023].translate({0.37, -1.25, 3.5}));
    }
}
BENCHMARK(BM_Translate_Small);

void BM_Translate_HugeCells(benchmark::State& state) {
    const auto ps = positions(std::int64_t{1} << 62);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ps[i++ & 1023].translate({1e15, -1.25, 3.5}));
}
BENCHMARK(BM_Translate_HugeCells);

void BM_Translate_Exact128(benchmark::State& state) {
    const auto ps = positions(std::int64_t{1} << 62);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(wide::translate(ps[i++ & 1023], {1e15, -1.25, 3.5}));
}
BENCHMARK(BM_Translate_Exact128);

void BM_Difference(benchmark::State& state) {
    const auto ps = positions(0);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ps[i & 1023].difference(ps[(i + 1) & 1023]));
        ++i;
    }
}
BENCHMARK(BM_Difference);

void BM_Lerp(benchmark::State& state) {
    const auto ps = positions(0);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Position::lerp(ps[i & 1023], ps[(i + 1) & 1023], 0.3));
        ++i;
    }
}
BENCHMARK(BM_Lerp);

}  // namespace
}  // namespace tovek::world
