// Reading definition lists from JSON text: a composition's definitions are
// buffered one by one (the tag may stand anywhere) and read from the buffer.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "defs/canonical.hpp"
#include "defs/json/definition_json.hpp"
#include "definition_fixtures.hpp"
#include "platform/json/kit/forms.hpp"

namespace {

using namespace tovek;

// A list of `copies` times the fixture composition (every kind, weapons
// with all their sub-records), as canonical text.
std::string composition_text(int copies) {
    std::vector<defs::Definition> list;
    const auto one = defs::fixtures::composition();
    for (int i = 0; i < copies; ++i) list.insert(list.end(), one.begin(), one.end());
    return defs::canonical_json_text(list);
}

std::string weapons_text(int copies) {
    std::vector<defs::Definition> list;
    const auto weapons = defs::fixtures::all_weapons();
    for (int i = 0; i < copies; ++i) {
        for (const auto& w : weapons) list.emplace_back(defs::Box<defs::WeaponDef>(w));
    }
    return defs::canonical_json_text(list);
}

void read_list(benchmark::State& state, const std::string& text) {
    std::size_t count = 0;
    for (auto _ : state) {
        auto r = json::read_document<json::form::List<defs::DefinitionForm>>(text);
        if (!r.ok()) state.SkipWithError("read failed");
        count = r.ok() ? r->size() : 0;
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

void BM_ReadComposition(benchmark::State& state) { read_list(state, composition_text(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ReadComposition)->Arg(1)->Arg(100);

void BM_ReadWeapons(benchmark::State& state) { read_list(state, weapons_text(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ReadWeapons)->Arg(100);

// Read, write back and compare: what admitting a manifest costs per byte.
void BM_ReadWriteCompare(benchmark::State& state) {
    const std::string text = composition_text(100);
    for (auto _ : state) {
        auto r = json::read_document<json::form::List<defs::DefinitionForm>>(text);
        const bool same = r.ok() && defs::canonical_json_text(*r) == text;
        if (!same) state.SkipWithError("not canonical");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadWriteCompare);

}  // namespace

BENCHMARK_MAIN();
