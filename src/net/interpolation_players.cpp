#include "net/interpolation_players.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/assert.hpp"

namespace tovek::net {
namespace {

// A new life is a respawn: the player is drawn where it reappears, not slid
// there from where it fell, however near. `stamp` is the server's to carry
// and says nothing of continuity.
bool history_continues(const protocol::ReplicatedPlayer& s, const protocol::ReplicatedPlayer& r) noexcept {
    if (s.life != r.life || (s.alive != 0) != (r.alive != 0)) return false;
    const world::Vec3d d = r.position.difference(s.position);
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= kPlayerJumpDistanceSquared;
}

struct ListedId {
    std::uint64_t id = 0;
    std::uint32_t position = 0;  // in the received list
};

bool listed_before(const ListedId& a, const ListedId& b) noexcept {
    return a.id != b.id ? a.id < b.id : a.position < b.position;
}

// The slot of each received record, as walking the slots for each record in
// turn would find it: a player's own slot when one survives, else the first
// free one, so newcomers take the free slots in the order they first appear
// and a repeated id comes back to its first record's slot. `listed` holds
// the received ids sorted by id, then position.
std::vector<std::uint32_t> slots_of_records(std::span<const ListedId> listed,
                                            std::span<const PlayerSampleRing> kept) {
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    const auto group_of = [&](std::uint64_t id) {
        return std::lower_bound(listed.begin(), listed.end(), id,
                                [](const ListedId& l, std::uint64_t v) { return l.id < v; });
    };
    // One entry per id, at the first of its records in `listed`.
    std::vector<std::uint32_t> group_slot(listed.size(), kNone);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        auto& slot = group_slot[static_cast<std::size_t>(group_of(kept[k].player) - listed.begin())];
        if (slot == kNone) slot = static_cast<std::uint32_t>(k);
    }

    struct Newcomer {
        std::uint32_t group = 0;     // its first entry in `listed`
        std::uint32_t position = 0;  // of its first record
    };
    std::vector<Newcomer> newcomers;
    for (std::size_t g = 0; g < listed.size(); ++g) {
        if (g > 0 && listed[g - 1].id == listed[g].id) continue;
        if (group_slot[g] == kNone) newcomers.push_back({static_cast<std::uint32_t>(g), listed[g].position});
    }
    std::sort(newcomers.begin(), newcomers.end(),
              [](const Newcomer& a, const Newcomer& b) { return a.position < b.position; });
    for (std::size_t n = 0; n < newcomers.size(); ++n)
        group_slot[newcomers[n].group] = static_cast<std::uint32_t>(kept.size() + n);

    std::vector<std::uint32_t> slot_of(listed.size());
    std::uint32_t slot = kNone;
    for (std::size_t g = 0; g < listed.size(); ++g) {
        if (g == 0 || listed[g - 1].id != listed[g].id) slot = group_slot[g];
        slot_of[listed[g].position] = slot;
    }
    return slot_of;
}

}  // namespace

void record_player_samples(PlayerSamples& store, std::uint32_t snapshot_tick, std::uint64_t local_tick,
                           std::span<const protocol::ReplicatedPlayer> players) {
    if (!store.clock.accept(snapshot_tick, local_tick)) return;

    std::vector<ListedId> listed(players.size());
    for (std::size_t i = 0; i < players.size(); ++i) listed[i] = {players[i].id, static_cast<std::uint32_t>(i)};
    std::sort(listed.begin(), listed.end(), listed_before);
    auto& slots = store.slots;
    std::erase_if(slots, [&](const PlayerSampleRing& s) {
        return !s.used || !std::binary_search(listed.begin(), listed.end(), ListedId{s.player, 0},
                                              [](const ListedId& a, const ListedId& b) { return a.id < b.id; });
    });
    const std::vector<std::uint32_t> slot_of = slots_of_records(listed, slots);
    // Free slots beyond the newcomers' stay for a list that repeats an id,
    // and go with the next list.
    slots.resize(players.size());

    for (std::size_t i = 0; i < players.size(); ++i) {
        const protocol::ReplicatedPlayer& r = players[i];
        PlayerSampleRing* slot = &slots[slot_of[i]];
        if (!slot->used) {
            slot->used = true;
            slot->player = r.id;
        }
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
