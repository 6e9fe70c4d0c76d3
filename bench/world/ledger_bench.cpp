#include <benchmark/benchmark.h>

#include "world/loading_ledger.hpp"

namespace tovek::world {
namespace {

LoadingLedger& bench_ledger() {
    static LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        constexpr std::uint64_t kBytes = std::uint64_t{1} << 40;
        return os::MemoryStatus{kBytes, kBytes, kBytes};
    });
    return ledger;
}

// Growth in page-sized steps as a map load does, then the release on drop;
// with two threads the ledger's lock is contended.
void BM_LedgerGrow(benchmark::State& state) {
    LoadingLedger& ledger = bench_ledger();
    if (state.thread_index() == 0) (void)ledger.refresh();
    for (auto _ : state) {
        LoadingReservation r(ledger);
        for (std::uint64_t n = 1; n <= 64; ++n) benchmark::DoNotOptimize(r.grow_to(n * 33912).ok());
        if (state.thread_index() == 0) (void)ledger.refresh();
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_LedgerGrow)->Threads(1)->Threads(2);

}  // namespace
}  // namespace tovek::world
