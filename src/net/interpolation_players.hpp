#pragma once
// The last few received records of each visible player, kept for drawing
// observed players between snapshots.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "net/interpolation_clock.hpp"
#include "net/secret_id_table.hpp"
#include "protocol/player_records.hpp"

namespace tovek::net {

inline constexpr std::size_t kPlayerSampleCapacity = 8;
// Squared distance (cells^2) beyond which a player's history restarts.
inline constexpr double kPlayerJumpDistanceSquared = 64.0;

struct PlayerSample {
    bool present = false;
    // The clock's count when the sample arrived.
    std::uint64_t count = 0;
    protocol::ReplicatedPlayer record;
};

struct PlayerSampleRing {
    bool used = false;
    std::uint64_t player = 0;
    // Arrival order, oldest first; the first `count` entries are filled.
    std::array<PlayerSample, kPlayerSampleCapacity> samples{};
    std::uint64_t count = 0;
};

struct PlayerSamples {
    SnapshotClock clock;
    std::vector<PlayerSampleRing> slots;
    // Each received id's group (its distinct ids numbered in order of first
    // appearance), rebuilt for every accepted list.
    SecretIdTable<std::uint32_t> listed_groups;

    void clear() noexcept {
        clock.reset();
        slots.clear();
        listed_groups.clear();
    }
};

void record_player_samples(PlayerSamples& store, std::uint32_t snapshot_tick, std::uint64_t local_tick,
                           std::span<const protocol::ReplicatedPlayer> players);

}  // namespace tovek::net
