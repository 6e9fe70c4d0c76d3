/*
 * Times the content id check on one 64-character id: 31 letters, a dot and 32 more letters.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "defs/identifiers.hpp"

namespace {

void BM_ContentId64(benchmark::State& state) {
    const std::string id = std::string(31, 'a') + "." + std::string(32, 'b');
    for (auto _ : state) benchmark::DoNotOptimize(tovek::defs::is_valid_content_id(id));
}
BENCHMARK(BM_ContentId64);

}  // namespace
