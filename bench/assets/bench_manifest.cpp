// Admitting a 20 MiB session manifest (budgets, reading, the composition
// check and the canonical comparison) beside bare JSON validation of the
// same bytes; and the ledger bytes its parsed form was charged per input
// byte.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "assets/manifest/composition_check.hpp"
#include "assets/manifest/manifest_admission.hpp"
#include "defs/json/session_manifest_json.hpp"
#include "assets/manifest/manifest_text.hpp"
#include "manifest_fixture.hpp"
#include "platform/json/cursor.hpp"

namespace {

using namespace tovek;

constexpr std::size_t k20MiB = std::size_t{20} << 20;

world::LoadingLedger& bench_ledger() {
    static world::LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        constexpr std::uint64_t memory = std::uint64_t{1} << 36;
        return os::MemoryStatus{memory, memory, memory};
    });
    return ledger;
}

// The test fixture grown with ambience sounds (each a region and its
// "map.audio.{}" entry) to about 20 MiB of canonical text.
const std::string& manifest_text() {
    static std::string text;
    if (!text.empty()) return text;
    auto f = assets::testing::manifest_fixture(1);
    const auto sound = assets::testing::audio_payload().b;
    defs::Ambience ambience;
    ambience.gain = 0.75f;
    ambience.region = defs::SoundRegion{world::Position{{-10, 0, -10}, {0.25f, 0, 0.5f}},
                                        world::Position{{10, 20, 10}, {0.5f, 0.125f, 0}}, 4.5f};
    const defs::Reference entry = f.add(sound, defs::ArtifactKind::Audio);
    for (std::size_t i = 0; text.size() < k20MiB; ++i) {
        for (std::size_t j = 0; j < 4096; ++j, ++i) {
            const std::string id = "wind-" + std::to_string(i);
            f.manifest.ambience[id] = ambience;
            f.manifest.entries["map.audio." + id] = entry;
        }
        text = assets::canonical_manifest_bytes(f.manifest);
    }
    return text;
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The admitted manifest lives on for the session, so freeing it is left out
// of the admission's time; BM_ReleaseAdmittedManifest20MiB measures it.
void BM_AdmitManifest20MiB(benchmark::State& state) {
    const std::string& text = manifest_text();
    std::uint64_t charged = 0;
    for (auto _ : state) {
        auto result = assets::parse_session_manifest(bytes_of(text), bench_ledger());
        if (!result.ok()) {
            state.SkipWithError(result.error().message().c_str());
            return;
        }
        std::optional<assets::AdmittedManifest> admitted(std::move(result).value());
        charged = admitted->charge.reserved();
        benchmark::DoNotOptimize(admitted);
        state.PauseTiming();
        admitted.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["ledger_bytes_per_input_byte"] = static_cast<double>(charged) / static_cast<double>(text.size());
}
BENCHMARK(BM_AdmitManifest20MiB)->Unit(benchmark::kMillisecond);

// Freeing an admitted manifest (its records and its ledger charge).
void BM_ReleaseAdmittedManifest20MiB(benchmark::State& state) {
    const std::string& text = manifest_text();
    for (auto _ : state) {
        state.PauseTiming();
        auto result = assets::parse_session_manifest(bytes_of(text), bench_ledger());
        if (!result.ok()) {
            state.SkipWithError(result.error().message().c_str());
            return;
        }
        std::optional<assets::AdmittedManifest> admitted(std::move(result).value());
        state.ResumeTiming();
        admitted.reset();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReleaseAdmittedManifest20MiB)->Unit(benchmark::kMillisecond);

// Its phases alone: the reader, the composition check, the canonical text.
void BM_AdmissionPhases20MiB(benchmark::State& state) {
    const std::string& text = manifest_text();
    auto admitted = assets::parse_session_manifest(bytes_of(text), bench_ledger());
    if (!admitted.ok()) {
        state.SkipWithError(admitted.error().message().c_str());
        return;
    }
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0: benchmark::DoNotOptimize(defs::read_session_manifest(text)); break;
            case 1: benchmark::DoNotOptimize(assets::validate_composition(admitted->manifest)); break;
            default: benchmark::DoNotOptimize(assets::canonical_manifest_bytes(admitted->manifest)); break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AdmissionPhases20MiB)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The peer: checking that the same bytes are JSON, building nothing.
void BM_ValidateManifest20MiB(benchmark::State& state) {
    const std::string& text = manifest_text();
    for (auto _ : state) {
        json::Cursor c(text);
        auto r = c.skip_value();
        if (!r.ok() || !c.finish_document().ok()) state.SkipWithError("not JSON");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValidateManifest20MiB)->Unit(benchmark::kMillisecond);

}  // namespace
