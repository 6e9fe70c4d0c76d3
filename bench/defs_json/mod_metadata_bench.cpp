// A 1 MiB server-mod metadata text whose presentation holds events with
// bursts: the bounded read against bare validation of the same bytes, and
// the whole admission (read, coherence checks, canonical comparison).

#include <benchmark/benchmark.h>

#include <span>
#include <string>

#include "defs/json/bounded_json.hpp"
#include "defs/mod_metadata_checks.hpp"
#include "platform/json/cursor.hpp"
#include "presentation_fixtures.hpp"

namespace {

using namespace tovek;

const std::string& metadata_text() {
    // Built on the first call and kept until exit, so the three benchmarks read the same bytes and
    // their byte rates compare directly. Each calls this before its timed loop, which keeps the
    // building out of the figures.
    static const std::string text = [] {
        defs::ModMetadata m;
        m.info.name = "arena";
        m.info.title = "Arena";
        m.version = 4;
        m.id = "example.arena/1";
        m.abi = 27;
        m.hooks = {defs::Hook::Init};
        m.provides = {{"game.markers", true}};
        std::string text;
        // The text changes only when it is measured, so the loop ends right after a measurement:
        // the result has at least 1,044,480 bytes (1 MiB less 4,096) and passes that mark by at
        // most 64 events.
        for (int i = 0; text.size() < (std::size_t{1} << 20) - 4096; ++i) {
            m.presentation.events.push_back(defs::testing::valid_event("e" + std::to_string(i)));
            // Writing the whole record takes longer as it grows, so it is measured only at every
            // 64th event: with 1 event, then 65, then 129.
            if (i % 64 == 0) text = defs::mod_metadata_json_text(m);
        }
        return defs::mod_metadata_json_text(m);
    }();
    return text;
}

void BM_ReadBoundedModMetadata1MiB(benchmark::State& state) {
    const std::string& text = metadata_text();
    for (auto _ : state) {
        // The text's own length is the limit, so the read runs right at its bound whatever size
        // the builder reached.
        auto r = defs::read_bounded_mod_metadata(text, text.size());
        if (!r.ok()) state.SkipWithError(r.error().text().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadBoundedModMetadata1MiB)->Unit(benchmark::kMicrosecond);

// The peer: checking the same bytes are JSON, building nothing.
void BM_ValidateModMetadata1MiB(benchmark::State& state) {
    const std::string& text = metadata_text();
    for (auto _ : state) {
        json::Cursor c(text);
        auto r = c.skip_value();
        // The order matters: the cursor must have passed the value before the end of the document
        // can be checked.
        if (!r.ok() || !c.finish_document().ok()) state.SkipWithError("not JSON");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValidateModMetadata1MiB)->Unit(benchmark::kMicrosecond);

void BM_AdmitModMetadata1MiB(benchmark::State& state) {
    const std::string& text = metadata_text();
    // A view of the same memory, not a copy; it stays valid because the text is static.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (auto _ : state) {
        auto r = defs::admit_mod_metadata_json(bytes, text.size());
        if (!r.ok()) state.SkipWithError(r.error().text().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AdmitModMetadata1MiB)->Unit(benchmark::kMicrosecond);

}  // namespace
