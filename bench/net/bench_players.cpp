// What one applied state costs the player sample history and the navigation
// view as the player list grows to the largest capacity a server may
// announce: a state that repeats the last one's players, and one where a
// quarter of them leave and as many new ones join. The per-player counter
// is the figure to compare between sizes.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "net/interpolation_players.hpp"
#include "net/navigation_tracker.hpp"

namespace {

using namespace tovek;

constexpr std::uint16_t kCapacity = 65535;

// A list of `count` players with ids first, first + 1, ...: spread apart so
// no history restarts on a jump.
std::vector<protocol::ReplicatedPlayer> players_from(std::uint64_t first, std::size_t count) {
    std::vector<protocol::ReplicatedPlayer> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i].id = first + i;
        out[i].position.cell = {static_cast<std::int64_t>(i) * 4, 0, 0};
        out[i].stamp = 1;
    }
    return out;
}

// The next state of a churning list: the first quarter leaves, as many
// newcomers join at the end.
void churn(std::vector<protocol::ReplicatedPlayer>& players, std::uint64_t& next_id) {
    const std::size_t leaving = players.size() / 4;
    players.erase(players.begin(), players.begin() + static_cast<std::ptrdiff_t>(leaving));
    for (auto& p : players_from(next_id, leaving)) players.push_back(p);
    next_id += leaving;
}

void per_player(benchmark::State& state, std::size_t count) {
    state.counters["per_player"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void BM_SampleHistoryRepeat(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto players = players_from(1, count);
    net::PlayerSamples store;
    std::uint32_t tick = 1;
    net::record_player_samples(store, tick, tick, players);
    for (auto _ : state) {
        ++tick;
        net::record_player_samples(store, tick, tick, players);
        benchmark::DoNotOptimize(store.slots.data());
    }
    per_player(state, count);
}

void BM_SampleHistoryChurn(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    auto players = players_from(1, count);
    std::uint64_t next_id = count + 1;
    net::PlayerSamples store;
    std::uint32_t tick = 1;
    net::record_player_samples(store, tick, tick, players);
    for (auto _ : state) {
        state.PauseTiming();
        churn(players, next_id);
        state.ResumeTiming();
        ++tick;
        net::record_player_samples(store, tick, tick, players);
        benchmark::DoNotOptimize(store.slots.data());
    }
    per_player(state, count);
}

void BM_NavigationSightingsRepeat(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto players = players_from(1, count);
    net::NavigationTracker tracker;
    tracker.reset(kCapacity);
    std::uint32_t tick = 1;
    tracker.apply_player_sightings(tick, tick, players);
    for (auto _ : state) {
        ++tick;
        tracker.apply_player_sightings(tick, tick, players);
        benchmark::DoNotOptimize(tracker.sighting(1));
    }
    per_player(state, count);
}

// The tracker is sized for the list, so once its sightings are full every
// newcomer evicts one.
void BM_NavigationSightingsChurn(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    auto players = players_from(1, count);
    std::uint64_t next_id = count + 1;
    net::NavigationTracker tracker;
    tracker.reset(static_cast<std::uint16_t>(count));
    std::uint32_t tick = 1;
    tracker.apply_player_sightings(tick, tick, players);
    // Four quarters of newcomers fill the second half of the sightings.
    for (int warm = 0; warm < 5; ++warm) {
        churn(players, next_id);
        ++tick;
        tracker.apply_player_sightings(tick, tick, players);
    }
    for (auto _ : state) {
        state.PauseTiming();
        churn(players, next_id);
        state.ResumeTiming();
        ++tick;
        tracker.apply_player_sightings(tick, tick, players);
        benchmark::DoNotOptimize(tracker.sighting(1));
    }
    per_player(state, count);
}

std::vector<protocol::MapSubject> subjects_of(const std::vector<protocol::ReplicatedPlayer>& players) {
    std::vector<protocol::MapSubject> out(players.size());
    for (std::size_t i = 0; i < players.size(); ++i) {
        out[i].id = players[i].id;
        out[i].kind_flag = (i % 16) != 0;  // some seen dead
    }
    return out;
}

void BM_NavigationUpdateRepeat(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto items = subjects_of(players_from(1, count));
    net::NavigationTracker tracker;
    tracker.reset(kCapacity);
    std::uint32_t tick = 1;
    tracker.apply_update(tick, tick, items);
    for (auto _ : state) {
        ++tick;
        tracker.apply_update(tick, tick, items);
        benchmark::DoNotOptimize(tracker.contacts().data());
    }
    per_player(state, count);
}

// Sized for the list: every newcomer replaces a contact of a leaver.
void BM_NavigationUpdateChurn(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    auto players = players_from(1, count);
    std::uint64_t next_id = count + 1;
    net::NavigationTracker tracker;
    tracker.reset(static_cast<std::uint16_t>(count));
    std::uint32_t tick = 1;
    tracker.apply_update(tick, tick, subjects_of(players));
    for (int warm = 0; warm < 1; ++warm) {
        churn(players, next_id);
        ++tick;
        tracker.apply_update(tick, tick, subjects_of(players));
    }
    for (auto _ : state) {
        state.PauseTiming();
        churn(players, next_id);
        const auto items = subjects_of(players);
        state.ResumeTiming();
        ++tick;
        tracker.apply_update(tick, tick, items);
        benchmark::DoNotOptimize(tracker.contacts().data());
    }
    per_player(state, count);
}

// The record check of a state's players, with ids a server could pick to
// share one bucket of a hash set of that size.
void BM_PlayersValidSharedBucket(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::unordered_set<std::uint64_t> probe;
    probe.reserve(count);
    const std::uint64_t buckets = probe.bucket_count();
    auto players = players_from(1, count);
    for (std::size_t i = 0; i < count; ++i) players[i].id = (i + 1) * buckets;
    for (auto _ : state) benchmark::DoNotOptimize(protocol::players_valid(players));
    per_player(state, count);
}

#define PLAYER_SIZES Arg(1024)->Arg(65535)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_SampleHistoryRepeat)->PLAYER_SIZES;
BENCHMARK(BM_SampleHistoryChurn)->PLAYER_SIZES;
BENCHMARK(BM_NavigationSightingsRepeat)->PLAYER_SIZES;
BENCHMARK(BM_NavigationSightingsChurn)->PLAYER_SIZES;
BENCHMARK(BM_NavigationUpdateRepeat)->PLAYER_SIZES;
BENCHMARK(BM_NavigationUpdateChurn)->PLAYER_SIZES;
BENCHMARK(BM_PlayersValidSharedBucket)->PLAYER_SIZES;

}  // namespace
