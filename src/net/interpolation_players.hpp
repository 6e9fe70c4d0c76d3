#pragma once
// The last few received records of each visible player, kept for drawing
// observed players between snapshots.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/result.hpp"
#include "net/interpolation_clock.hpp"
#include "net/secret_id_table.hpp"
#include "protocol/player_records.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net {

inline constexpr std::size_t kPlayerSampleCapacity = 8;
// Squared distance (cells^2) beyond which a player's history restarts.
inline constexpr double kPlayerJumpDistanceSquared = 64.0;
// Declared rings readied per client tick: about 2 MB of memory first used.
inline constexpr std::size_t kPlayerRingsWarmedPerTick = 2'048;

struct PlayerSample {
    bool present = false;
    // The clock's count when the sample arrived.
    std::uint64_t count = 0;
    protocol::ReplicatedPlayer record;
};

struct PlayerSampleRing {
    bool used = false;
    std::uint64_t player = 0;
    // A circle in arrival order: the oldest sample at `first`, then `count`
    // filled entries going round; the others are empty. A new sample of a
    // full ring overwrites the oldest, so no state moves the other seven.
    std::array<PlayerSample, kPlayerSampleCapacity> samples{};
    std::uint64_t count = 0;
    std::uint8_t first = 0;

    // The i-th sample in arrival order, oldest first (i below the capacity).
    const PlayerSample& sample(std::size_t i) const noexcept { return samples[(first + i) % kPlayerSampleCapacity]; }
    PlayerSample& sample(std::size_t i) noexcept { return samples[(first + i) % kPlayerSampleCapacity]; }
};

struct PlayerSamples {
    PlayerSamples() : PlayerSamples(world::loading_ledger()) {}
    explicit PlayerSamples(world::LoadingLedger& ledger) : ledger(&ledger), charge(ledger) {}

    SnapshotClock clock;
    std::vector<PlayerSampleRing> slots;
    // Each received id's group (its distinct ids numbered in order of first
    // appearance), rebuilt for every accepted list.
    SecretIdTable<std::uint32_t> listed_groups;
    // Scratch of each accepted list: every record's group, every group's slot.
    std::vector<std::uint32_t> group_of;
    std::vector<std::uint32_t> group_slot;
    // The server decides how many players a list carries, and each one
    // listed keeps a ring of records: what the longest list so far needs is
    // reserved from the loading ledger before anything grows to hold it.
    world::LoadingLedger* ledger;
    world::LoadingReservation charge;
    std::size_t charged_players = 0;
    // Rings for the players a session declares, constructed a few at a time
    // while it loads: the first long list then writes memory already in use
    // instead of faulting in its whole store in one tick. The slots take
    // them over when a list needs the room.
    std::vector<PlayerSampleRing> standby;

    // Empties the history; what it reserved stays with it for the next lists.
    void clear() noexcept {
        clock.reset();
        slots.clear();
        listed_groups.clear(charged_players);
    }
};

// The heap a store holds for a list of n players at most.
std::uint64_t player_samples_bytes(std::size_t n) noexcept;

// Room for a list of n players, charged to the ledger first: a refusal
// carries the ledger's message and changes nothing.
core::Status<> reserve_player_samples(PlayerSamples& store, std::size_t n);

// Room for the n players a session declares, charged now and readied by
// `warm_player_samples`. A refusal changes nothing: each list is then
// charged as it comes.
void prepare_player_samples(PlayerSamples& store, std::size_t declared);

// Readies up to `rings` more of the declared rings.
void warm_player_samples(PlayerSamples& store, std::size_t rings);

// Takes a newer list; a list longer than the store has room for is reserved
// first, and refused (nothing recorded) when the ledger refuses it.
core::Status<> record_player_samples(PlayerSamples& store, std::uint32_t snapshot_tick, std::uint64_t local_tick,
                                     std::span<const protocol::ReplicatedPlayer> players);

}  // namespace tovek::net
