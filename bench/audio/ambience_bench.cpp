// The ambience selection at a server's sizes: installing N water ambiences
// of their own bodies, with every third call's selection over them, and the
// followers of a listed crowd against the 64 voice reports.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "audio/ambience.hpp"
#include "audio/audio_fixtures.hpp"

namespace tovek::audio::ambience_bench {
namespace {

using testing::at;

struct BenchMixer {
    os::ManualClock clock;
    Mixer mixer{clock};
    BenchMixer() {
        mixer.sound_gains.assign(1, 1.0f);
        mixer.sound_count = 1;
    }
    ~BenchMixer() { mixer.sound_count = 0; }
};

std::vector<AmbienceEntry> water_entries(std::size_t n) {
    std::vector<AmbienceEntry> entries;
    for (std::size_t i = 0; i < n; ++i)
        entries.push_back({defs::Ambience{0.5f, std::nullopt, defs::WaterSound{static_cast<std::uint32_t>(i + 1), 8.0f}}, 0});
    return entries;
}

void BM_WaterAmbiencesInstalledAndSelected(benchmark::State& state) {
    const auto entries = water_entries(static_cast<std::size_t>(state.range(0)));
    const auto world = *world::World::create(world::WorldBounds{{-16, -16, -16}, {16, 16, 16}});
    BenchMixer b;
    for (auto _ : state) {
        b.mixer.reset_ambience(entries);
        for (int i = 0; i < 3; ++i) update_ambience(b.mixer, at(0, 0, 0), {1, 0, 0}, {}, &world);
        benchmark::DoNotOptimize(b.mixer.frame.ambient.data());
    }
}
BENCHMARK(BM_WaterAmbiencesInstalledAndSelected)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_FollowersOfACrowd(benchmark::State& state) {
    const auto world = *world::World::create(world::WorldBounds{{-16, -16, -16}, {16, 16, 16}});
    BenchMixer b;
    // Every report names a group no listed player has: each player is
    // checked against all of them.
    for (std::size_t i = 0; i < kVoiceSlots; ++i) b.mixer.reports[i] = VoiceReport{1'000'000 + i, i, at(0, 0, 0), 0};
    std::vector<ObservedEntity> crowd;
    for (std::int64_t i = 0; i < state.range(0); ++i) crowd.push_back({static_cast<std::uint64_t>(i + 1), at(1, 0, 0), false});
    for (auto _ : state) {
        update_ambience(b.mixer, at(0, 0, 0), {1, 0, 0}, ObservedEntities{std::nullopt, crowd, 0}, &world);
        benchmark::DoNotOptimize(b.mixer.frame.followers.data());
    }
}
BENCHMARK(BM_FollowersOfACrowd)->Arg(1000)->Arg(52000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovek::audio::ambience_bench
