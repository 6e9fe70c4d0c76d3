// Reading a rich presentation, and admitting a public declaration carrying
// it in a feature (budgets, reading, validation, canonical comparison).

#include <benchmark/benchmark.h>

#include <string>

#include "defs/canonical.hpp"
#include "defs/json/declaration_json.hpp"
#include "defs/json/presentation_json.hpp"
#include "presentation_fixtures.hpp"

namespace {

using namespace tovek;

// The fixture is serialised once before the loop, so only parsing is timed. Bytes processed are
// iterations times the text length, which makes the reported rate input bytes per second.
void BM_ReadRichPresentation(benchmark::State& state) {
    const std::string text = defs::canonical_json_text(defs::testing::rich_presentation());
    for (auto _ : state) {
        auto r = defs::read_presentation_json(text);
        // Marks the whole run as failed and ends the loop after this pass, so a failing read
        // cannot show up as a fast one.
        if (!r.ok()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadRichPresentation);

void BM_ReadPublicDeclaration(benchmark::State& state) {
    defs::Declaration d;
    d.id = "tovek.ctf/1";
    d.features = {defs::PublicFeature{"core", {{"game.teams", true}}, {}, defs::testing::rich_presentation()},
                  defs::PublicFeature{"extra", {{"server.kick", false}}, {}, {}}};
    const std::string text = defs::canonical_json_text(d);
    // One read before the loop proves the text is admitted, which lets the timed loop go without a
    // check. On failure the text is read again just to fetch the message, and the loop is never
    // entered.
    if (!defs::read_public_declaration(text).ok()) {
        state.SkipWithError(defs::read_public_declaration(text).error().message().c_str());
        return;
    }
    for (auto _ : state) {
        auto r = defs::read_public_declaration(text);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadPublicDeclaration);

}  // namespace
