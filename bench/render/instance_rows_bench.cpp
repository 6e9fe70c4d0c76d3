// Rows of one frame into the model batches: each row finds the batch of its
// model among as many batches as there are distinct models in view (the
// steady state: the batches of the frame before are kept, their rows
// cleared).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "render/instance_batches.hpp"

namespace tovek::render::instance_rows_bench {
namespace {

constexpr Translation kAt{1, 2, 3};
constexpr Basis kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

void BM_RowsOfDistinctModels(benchmark::State& state) {
    const auto models = static_cast<std::uint64_t>(state.range(0));
    TintedBatches batches;
    for (std::uint64_t m = 0; m < models; ++m) push_model_rows(batches, m, kAt, kIdentity, {});
    for (auto _ : state) {
        batches.begin_frame();
        // A stride coprime to the count visits every model once, in a
        // different order from the batches'.
        for (std::uint64_t i = 0; i < models; ++i) push_model_rows(batches, (i * 7919) % models, kAt, kIdentity, {});
        benchmark::DoNotOptimize(batches.batches.data());
    }
}
BENCHMARK(BM_RowsOfDistinctModels)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovek::render::instance_rows_bench
