// Content verification in the slices a loading tick offers: 192 MiB through
// Verification::step with 1 ms budgets, beside libsodium's SHA-256 over the
// same bytes in one call. Reports the slowest call against its budget.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <sodium/crypto_hash_sha256.h>

#include "net/content/verification.hpp"
#include "platform/crypto/sha256.hpp"

namespace {

using namespace tovek;
using namespace std::chrono_literals;

constexpr std::size_t kObjectBytes = 192u << 20;

// The calling thread's own CPU time: a call the scheduler interrupts shows
// its wait in wall time but not here, so the two together tell whether an
// overrun was the step's work or the machine.
std::chrono::nanoseconds thread_cpu_now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

const assets::SharedBytes& object() {
    static const assets::SharedBytes bytes = [] {
        auto out = std::make_shared<std::vector<std::uint8_t>>(kObjectBytes);
        for (std::size_t i = 0; i < out->size(); ++i) (*out)[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
        return assets::SharedBytes(std::move(out));
    }();
    return bytes;
}

void BM_VerificationSlices192MiB(benchmark::State& state) {
    const auto expected = crypto::sha256(*object());
    std::chrono::nanoseconds worst{0};
    std::chrono::nanoseconds worst_cpu{0};
    std::int64_t calls = 0;
    for (auto _ : state) {
        net::Verification v(object(), expected);
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            const auto start_cpu = thread_cpu_now();
            auto done = v.step(1ms);
            worst_cpu = std::max(worst_cpu, thread_cpu_now() - start_cpu);
            worst = std::max(worst, std::chrono::nanoseconds(std::chrono::steady_clock::now() - start));
            ++calls;
            if (!done.ok()) state.SkipWithError("digest differs");
            if (!done.ok() || *done) break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kObjectBytes));
    state.counters["calls"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
    // A call may overrun its millisecond by at most one 64 KiB step.
    state.counters["worst_call_us"] = static_cast<double>(worst.count()) / 1e3;
    state.counters["worst_call_cpu_us"] = static_cast<double>(worst_cpu.count()) / 1e3;
}
BENCHMARK(BM_VerificationSlices192MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The peer: the whole object hashed in one call.
void BM_Sha256Whole192MiB(benchmark::State& state) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    for (auto _ : state) {
        crypto_hash_sha256(digest.data(), object()->data(), object()->size());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kObjectBytes));
}
BENCHMARK(BM_Sha256Whole192MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One 64 KiB step alone, the unit a call may overrun its budget by.
void BM_Sha256Step64KiB(benchmark::State& state) {
    crypto::Sha256 h;
    const std::span<const std::uint8_t> step(object()->data(), net::kVerificationStepBytes);
    for (auto _ : state) h.update(step);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * step.size()));
}
BENCHMARK(BM_Sha256Step64KiB);

}  // namespace
