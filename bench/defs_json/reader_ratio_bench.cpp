// The definition readers against bare validation of the same bytes, and a
// configuration value trying every shape on a large loadout list.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "defs/canonical.hpp"
#include "defs/json/client_config_json.hpp"
#include "defs/json/definition_json.hpp"
#include "definition_fixtures.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"
#include "platform/json/kit/forms.hpp"

namespace {

using namespace tovek;

// Full weapons and environments with every weather part, repeated up to
// about `bytes` of canonical text.
const std::string& definitions_text(std::size_t bytes) {
    static std::string text;
    if (!text.empty()) return text;
    std::vector<defs::Definition> one;
    for (const auto& w : defs::fixtures::all_weapons()) one.emplace_back(defs::Box<defs::WeaponDef>(w));
    one.emplace_back(defs::Box<defs::EnvironmentDef>(
        defs::EnvironmentDef{"storm", "Storm", true, defs::fixtures::rich_weather()}));
    const std::size_t each = defs::canonical_json_text(one).size();
    std::vector<defs::Definition> list;
    for (std::size_t n = 0; n < bytes; n += each) list.insert(list.end(), one.begin(), one.end());
    text = defs::canonical_json_text(list);
    return text;
}

constexpr std::size_t k20MiB = std::size_t{20} << 20;

// Reading every definition of the list into records.
void BM_ReadDefinitions20MiB(benchmark::State& state) {
    const std::string& text = definitions_text(k20MiB);
    for (auto _ : state) {
        auto r = json::read_document<json::form::List<defs::DefinitionForm>>(text);
        if (!r.ok()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadDefinitions20MiB)->Unit(benchmark::kMillisecond);

// The peer: checking the same bytes are JSON, building nothing.
void BM_ValidateDefinitions20MiB(benchmark::State& state) {
    const std::string& text = definitions_text(k20MiB);
    for (auto _ : state) {
        json::Cursor c(text);
        auto r = c.skip_value();
        if (!r.ok() || !c.finish_document().ok()) state.SkipWithError("not JSON");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValidateDefinitions20MiB)->Unit(benchmark::kMillisecond);

// A list of loadouts whose last element is no loadout, of about `bytes`:
// every shape up to the free JSON value reads it once, by reference.
std::string loadouts_text(std::size_t bytes) {
    const std::string one =
        R"({"id":"rifleman","label":"Rifleman","teams":["red","blue"],"health":100,"blocks":50,)"
        R"("speed_multiplier":1.0,"items":[{"weapon":"rifle","stock":30,"reserve":120},{"weapon":"spade"}]})";
    std::string text = "[";
    while (text.size() < bytes) text += one + ",";
    return text + R"({"id":"last"}])";
}

void BM_ConfigValueLoadoutList(benchmark::State& state) {
    const std::string text = loadouts_text(static_cast<std::size_t>(state.range(0)) << 10);
    auto b = json::buffer_document(text);
    if (!b.ok()) {
        state.SkipWithError("not JSON");
        return;
    }
    const std::size_t held = b->memory_bytes();
    for (auto _ : state) {
        auto v = defs::read_config_value_content(b->root());
        if (!v.ok() || v->shape() != defs::ConfigValue::Shape::Json) state.SkipWithError("wrong shape");
        benchmark::DoNotOptimize(v);
    }
    if (b->memory_bytes() != held) state.SkipWithError("the buffered value changed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["buffered_bytes"] = static_cast<double>(held);
}
BENCHMARK(BM_ConfigValueLoadoutList)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
