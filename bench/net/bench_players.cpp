// What one applied state costs the player sample history and the navigation
// view as the player list grows to the largest capacity a server may
// announce: a state that repeats the last one's players, one where a
// quarter of them leave and as many new ones join, and the shapes a hostile
// server may choose: large random ids in a new order every state, a wholly
// new set of ids every state, and navigation updates of contacts half dead
// in a new order. The per-player counter is the figure to compare between
// sizes.

#include <algorithm>
#include <cstdint>
#include <random>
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
    (void)net::record_player_samples(store, tick, tick, players);
    for (auto _ : state) {
        ++tick;
        (void)net::record_player_samples(store, tick, tick, players);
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
    (void)net::record_player_samples(store, tick, tick, players);
    for (auto _ : state) {
        state.PauseTiming();
        churn(players, next_id);
        state.ResumeTiming();
        ++tick;
        (void)net::record_player_samples(store, tick, tick, players);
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

// Large random ids, the same set in a new order every state: what a
// server picks to make every lookup of an ordered index miss the cache.
std::vector<protocol::ReplicatedPlayer> random_players(std::size_t count, std::mt19937_64& random) {
    auto players = players_from(1, count);
    for (auto& p : players) p.id = random() | (std::uint64_t{1} << 63);
    return players;
}

void shuffle_players(std::vector<protocol::ReplicatedPlayer>& players, std::mt19937_64& random) {
    std::shuffle(players.begin(), players.end(), random);
    // Positions stay in a line so no history restarts on a jump.
    for (std::size_t i = 0; i < players.size(); ++i) players[i].position.cell = {static_cast<std::int64_t>(i) * 4, 0, 0};
}

// Every state a wholly new set of ids, random and large.
void renew_ids(std::vector<protocol::ReplicatedPlayer>& players, std::mt19937_64& random) {
    for (auto& p : players) p.id = random() | (std::uint64_t{1} << 63);
}

void BM_SampleHistoryRandomOrder(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::mt19937_64 random(7);
    auto players = random_players(count, random);
    net::PlayerSamples store;
    std::uint32_t tick = 1;
    (void)net::record_player_samples(store, tick, tick, players);
    for (auto _ : state) {
        state.PauseTiming();
        shuffle_players(players, random);
        state.ResumeTiming();
        ++tick;
        (void)net::record_player_samples(store, tick, tick, players);
        benchmark::DoNotOptimize(store.slots.data());
    }
    per_player(state, count);
}

void BM_SampleHistoryNewIds(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::mt19937_64 random(11);
    auto players = random_players(count, random);
    net::PlayerSamples store;
    std::uint32_t tick = 1;
    (void)net::record_player_samples(store, tick, tick, players);
    for (auto _ : state) {
        state.PauseTiming();
        renew_ids(players, random);
        state.ResumeTiming();
        ++tick;
        (void)net::record_player_samples(store, tick, tick, players);
        benchmark::DoNotOptimize(store.slots.data());
    }
    per_player(state, count);
}

void BM_NavigationSightingsRandomOrder(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::mt19937_64 random(13);
    auto players = random_players(count, random);
    net::NavigationTracker tracker;
    tracker.reset(kCapacity);
    std::uint32_t tick = 1;
    tracker.apply_player_sightings(tick, tick, players);
    for (auto _ : state) {
        state.PauseTiming();
        shuffle_players(players, random);
        state.ResumeTiming();
        ++tick;
        tracker.apply_player_sightings(tick, tick, players);
        benchmark::DoNotOptimize(tracker.sighting(players[0].id));
    }
    per_player(state, count);
}

// Sized for the list: every state's newcomers evict the sightings of the
// state before last.
void BM_NavigationSightingsNewIds(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::mt19937_64 random(17);
    auto players = random_players(count, random);
    net::NavigationTracker tracker;
    tracker.reset(static_cast<std::uint16_t>(count));
    std::uint32_t tick = 1;
    tracker.apply_player_sightings(tick, tick, players);
    for (auto _ : state) {
        state.PauseTiming();
        renew_ids(players, random);
        state.ResumeTiming();
        ++tick;
        tracker.apply_player_sightings(tick, tick, players);
        benchmark::DoNotOptimize(tracker.sighting(players[0].id));
    }
    per_player(state, count);
}

// An update of `count` player contacts, half of them dead, the same random
// ids in a new order each update.
void BM_NavigationUpdateHalfDeadRandomOrder(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::mt19937_64 random(19);
    auto players = random_players(count, random);
    auto items = subjects_of(players);
    for (std::size_t i = 0; i < items.size(); ++i) items[i].kind_flag = (i % 2) != 0;
    net::NavigationTracker tracker;
    tracker.reset(kCapacity);
    std::uint32_t tick = 1;
    tracker.apply_update(tick, tick, items);
    for (auto _ : state) {
        state.PauseTiming();
        std::shuffle(items.begin(), items.end(), random);
        state.ResumeTiming();
        ++tick;
        tracker.apply_update(tick, tick, items);
        benchmark::DoNotOptimize(tracker.contacts().data());
    }
    per_player(state, count);
}

void BM_NavigationUpdateNewIds(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::mt19937_64 random(23);
    auto players = random_players(count, random);
    net::NavigationTracker tracker;
    tracker.reset(static_cast<std::uint16_t>(count));
    std::uint32_t tick = 1;
    tracker.apply_update(tick, tick, subjects_of(players));
    for (auto _ : state) {
        state.PauseTiming();
        renew_ids(players, random);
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
BENCHMARK(BM_SampleHistoryRandomOrder)->PLAYER_SIZES;
BENCHMARK(BM_SampleHistoryNewIds)->PLAYER_SIZES;
BENCHMARK(BM_NavigationSightingsRandomOrder)->PLAYER_SIZES;
BENCHMARK(BM_NavigationSightingsNewIds)->PLAYER_SIZES;
BENCHMARK(BM_NavigationUpdateHalfDeadRandomOrder)->PLAYER_SIZES;
BENCHMARK(BM_NavigationUpdateNewIds)->PLAYER_SIZES;

}  // namespace
