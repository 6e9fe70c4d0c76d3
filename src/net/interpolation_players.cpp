#include "net/interpolation_players.hpp"

#include <algorithm>

#include "core/assert.hpp"

namespace tovek::net {
namespace {

bool history_continues(const protocol::ReplicatedPlayer& s, const protocol::ReplicatedPlayer& r) noexcept {
    if (s.stamp != r.stamp || (s.alive != 0) != (r.alive != 0)) return false;
    const world::Vec3d d = r.position.difference(s.position);
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= kPlayerJumpDistanceSquared;
}

PlayerSampleRing* slot_for(std::vector<PlayerSampleRing>& slots, std::uint64_t id) noexcept {
    PlayerSampleRing* free_slot = nullptr;
    for (PlayerSampleRing& s : slots) {
        if (s.used && s.player == id) return &s;
        if (!s.used && free_slot == nullptr) free_slot = &s;
    }
    if (free_slot != nullptr) {
        *free_slot = PlayerSampleRing{};
        free_slot->used = true;
        free_slot->player = id;
    }
    return free_slot;
}

}  // namespace

void record_player_samples(PlayerSamples& store, std::uint32_t snapshot_tick, std::uint64_t local_tick,
                           std::span<const protocol::ReplicatedPlayer> players) {
    if (!store.clock.accept(snapshot_tick, local_tick)) return;

    std::vector<std::uint64_t> ids;
    ids.reserve(players.size());
    for (const auto& p : players) ids.push_back(p.id);
    std::sort(ids.begin(), ids.end());
    auto& slots = store.slots;
    std::erase_if(slots, [&](const PlayerSampleRing& s) {
        return !s.used || !std::binary_search(ids.begin(), ids.end(), s.player);
    });
    slots.resize(players.size());

    for (const auto& r : players) {
        PlayerSampleRing* slot = slot_for(slots, r.id);
        // Only a list that repeats an id could run out of slots; the
        // repeat is then dropped rather than trusted.
        if (slot == nullptr) continue;
        if (slot->count > 0) {
            const PlayerSample& newest = slot->samples[slot->count - 1];
            TOVEK_ASSERT(newest.present, "sample");
            if (!history_continues(newest.record, r)) {
                slot->samples.fill(PlayerSample{});
                slot->count = 0;
            } else if (slot->count == kPlayerSampleCapacity) {
                std::move(slot->samples.begin() + 1, slot->samples.end(), slot->samples.begin());
                slot->samples[kPlayerSampleCapacity - 1] = PlayerSample{};
                --slot->count;
            }
        }
        slot->samples[slot->count] = PlayerSample{true, store.clock.count, r};
        ++slot->count;
    }
}

}  // namespace tovek::net
