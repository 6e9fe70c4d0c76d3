// A whole session manifest read into its records against bare validation of
// the same bytes, and the memory its buffered values charge to a ledger.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "defs/json/session_manifest_json.hpp"
#include "manifest_fixtures.hpp"
#include "platform/json/charge.hpp"
#include "platform/json/cursor.hpp"

namespace {

using namespace tovek;

// The every-key manifest with its definitions and clients repeated up to
// about 20 MiB of canonical text.
const std::string& manifest_text() {
    static const std::string text =
        defs::write_session_manifest(defs::fixtures::large_manifest(std::size_t{20} << 20));
    return text;
}

void BM_ReadSessionManifest20MiB(benchmark::State& state) {
    const std::string& text = manifest_text();
    for (auto _ : state) {
        auto r = defs::read_session_manifest(text);
        if (!r.ok()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadSessionManifest20MiB)->Unit(benchmark::kMillisecond);

// The peer: checking the same bytes are JSON, building nothing.
void BM_ValidateSessionManifest20MiB(benchmark::State& state) {
    const std::string& text = manifest_text();
    for (auto _ : state) {
        json::Cursor c(text);
        auto r = c.skip_value();
        if (!r.ok() || !c.finish_document().ok()) state.SkipWithError("not JSON");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValidateSessionManifest20MiB)->Unit(benchmark::kMillisecond);

// A ledger that grants everything and keeps the sums.
class CountingCharge final : public json::BufferCharge {
public:
    json::JsonStatus reserve(std::size_t bytes) override {
        held_ += bytes;
        total_ += bytes;
        peak_ = std::max(peak_, held_);
        return core::ok_unit;
    }
    void release(std::size_t bytes) noexcept override { held_ -= bytes; }
    std::size_t peak() const noexcept { return peak_; }
    std::size_t total() const noexcept { return total_; }

private:
    std::size_t held_ = 0;
    std::size_t total_ = 0;
    std::size_t peak_ = 0;
};

// The read with a ledger: its cost, and the bytes charged per input byte
// (the most held at once, and everything reserved over the read).
void BM_ReadSessionManifestCharged20MiB(benchmark::State& state) {
    const std::string& text = manifest_text();
    double peak = 0;
    double total = 0;
    for (auto _ : state) {
        CountingCharge charge;
        auto r = defs::read_session_manifest(text, &charge);
        if (!r.ok()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r);
        peak = static_cast<double>(charge.peak());
        total = static_cast<double>(charge.total());
    }
    const double size = static_cast<double>(text.size());
    state.counters["peak_charged_per_byte"] = peak / size;
    state.counters["total_charged_per_byte"] = total / size;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadSessionManifestCharged20MiB)->Unit(benchmark::kMillisecond);

}  // namespace
