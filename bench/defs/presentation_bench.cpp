/*
 * Times validating a large presentation and writing it out as canonical JSON text. Both benchmarks
 * build the same presentation before their timed loop, so only the check or the writing is
 * measured. The first reports events per second, the second bytes per second.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "defs/canonical.hpp"
#include "defs/presentation_validation.hpp"
#include "presentation_fixtures.hpp"

namespace {

using namespace tovek::defs;

// The rich presentation grown to the handle limits of actions and channels,
// with 16384 events (every fourth with a ground variant naming the next one)
// and 64 chat commands.
Presentation full_presentation() {
    Presentation p = testing::rich_presentation();
    // Counts up from what the fixture already holds: with 3 actions there, act0 to act28 would be
    // added; with 32 or more, none.
    for (int i = 0; p.actions.size() < 32; ++i) p.actions.push_back({"act" + std::to_string(i), "Act", std::nullopt});
    for (int i = 0; p.channels.size() < 254; ++i) p.channels.push_back({"ch" + std::to_string(i), "Channel", false});
    for (int i = 0; i < 16384; i += 2) {
        EventDef e = testing::valid_event("ev" + std::to_string(i));
        // Copied before the ground variant is set, so the copy does not get the link: ev0 names
        // ev1, ev2 names ev3.
        EventDef variant = e;
        variant.id = "ev" + std::to_string(i + 1);
        e.sound_kind = variant.sound_kind = SoundKind::Movement;
        e.ground_variants = {{"sand", variant.id}};
        p.events.push_back(e);
        p.events.push_back(variant);
    }
    for (int i = 0; i < 64; ++i) {
        ChatCommand c = testing::valid_command();
        c.name = "cmd" + std::to_string(i);
        c.syntax = "/" + c.name + " <map> [player]";
        p.commands.push_back(c);
    }
    return p;
}

void BM_ValidatePresentation_Full(benchmark::State& state) {
    const Presentation p = full_presentation();
    for (auto _ : state) {
        auto r = validate_presentation(p);
        if (!r.ok()) state.SkipWithError(r.error().message().c_str());
        benchmark::DoNotOptimize(r);
    }
    // The count takes in any events the fixture brings besides the 16,384 added.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.events.size()));
}
BENCHMARK(BM_ValidatePresentation_Full)->Unit(benchmark::kMicrosecond);

void BM_WritePresentation_Full(benchmark::State& state) {
    const Presentation p = full_presentation();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = canonical_json_text(p);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // Each pass writes the same text, so the last pass's size stands for them all.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WritePresentation_Full)->Unit(benchmark::kMicrosecond);

}  // namespace
