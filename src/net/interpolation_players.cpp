#include "net/interpolation_players.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/assert.hpp"

namespace tovek::net {
namespace {

// How far ahead of the record being placed a long list's ids are looked up.
constexpr std::size_t kRecordsLookAhead = 16;

// A new life is a respawn: the player is drawn where it reappears, not slid
// there from where it fell, however near. `stamp` is the server's to carry
// and says nothing of continuity.
bool history_continues(const protocol::ReplicatedPlayer& s, const protocol::ReplicatedPlayer& r) noexcept {
    if (s.life != r.life || (s.alive != 0) != (r.alive != 0)) return false;
    const world::Vec3d d = r.position.difference(s.position);
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= kPlayerJumpDistanceSquared;
}

// Charges the ledger for lists of n players and readies the lookups.
core::Status<> charge_player_samples(PlayerSamples& store, std::size_t n) {
    if (n <= store.charged_players) return core::ok_unit;
    // Room other owners gave back returns to the ledger only when it
    // measures again.
    if (auto measured = store.ledger->refresh(); !measured) return core::fail(std::move(measured).error());
    TOVEK_TRY_STATUS(store.charge.grow_to(player_samples_bytes(n)));
    store.listed_groups.reserve(n);
    store.group_of.reserve(n);
    store.group_slot.reserve(n);
    store.charged_players = n;
    return core::ok_unit;
}

// Empties a ring's samples: past its count every sample already is empty.
void clear_samples(PlayerSampleRing& ring) noexcept {
    for (std::uint64_t k = 0; k < ring.count; ++k) ring.sample(k) = PlayerSample{};
    ring.count = 0;
    ring.first = 0;
}

}  // namespace

std::uint64_t player_samples_bytes(std::size_t n) noexcept {
    return std::uint64_t{n} * (sizeof(PlayerSampleRing) + 2 * sizeof(std::uint32_t)) +
           SecretIdTable<std::uint32_t>::bytes_for(n);
}

core::Status<> reserve_player_samples(PlayerSamples& store, std::size_t n) {
    TOVEK_TRY_STATUS(charge_player_samples(store, n));
    if (store.slots.capacity() >= n) return core::ok_unit;
    if (store.standby.capacity() >= n) {
        // The readied rings take over, the slots kept so far at their front;
        // the readied ones past them stay, already empty, for the list to
        // take without building them again.
        if (store.standby.size() < store.slots.size()) store.standby.resize(store.slots.size());
        std::copy(store.slots.begin(), store.slots.end(), store.standby.begin());
        store.slots.swap(store.standby);
        store.standby = std::vector<PlayerSampleRing>();
        return core::ok_unit;
    }
    // A list past the declared count: the readied rings would only add to
    // what the charge covers.
    store.standby = std::vector<PlayerSampleRing>();
    store.slots.reserve(n);
    return core::ok_unit;
}

void prepare_player_samples(PlayerSamples& store, std::size_t declared) {
    if (store.slots.capacity() >= declared || store.standby.capacity() >= declared) return;
    if (!charge_player_samples(store, declared)) return;
    store.standby.reserve(declared);
}

void warm_player_samples(PlayerSamples& store, std::size_t rings) {
    std::vector<PlayerSampleRing>& standby = store.standby;
    if (standby.size() < standby.capacity()) standby.resize(std::min(standby.capacity(), standby.size() + rings));
}

core::Status<> record_player_samples(PlayerSamples& store, std::uint32_t snapshot_tick, std::uint64_t local_tick,
                                     std::span<const protocol::ReplicatedPlayer> players) {
    SnapshotClock clock = store.clock;
    if (!clock.accept(snapshot_tick, local_tick)) return core::ok_unit;
    TOVEK_TRY_STATUS(reserve_player_samples(store, players.size()));
    store.clock = clock;

    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    // The distinct ids, numbered in order of first appearance, found through
    // a table the server cannot aim at: each record and each kept slot costs
    // one lookup, whatever the ids and their order.
    auto& groups = store.listed_groups;
    // The table keeps the room the charge paid for: a short list between
    // long ones does not make the next long one grow it again.
    groups.clear(store.charged_players);
    auto& group_of = store.group_of;
    group_of.resize(players.size());
    std::uint32_t group_count = 0;
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (i + kRecordsLookAhead < players.size()) groups.prefetch(players[i + kRecordsLookAhead].id);
        const auto [group, fresh] = groups.insert(players[i].id, 0, group_count);
        if (fresh) ++group_count;
        group_of[i] = *group;
    }

    // The slot of each id, as walking the slots for each record in turn
    // would find it: the player's own slot when one survives (the gaps of
    // the freed ones closed in order), else the first free one, so newcomers
    // take the free slots in the order they first appear and a repeated id
    // comes back to its first record's slot.
    auto& group_slot = store.group_slot;
    group_slot.assign(group_count, kNone);
    auto& slots = store.slots;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (k + kRecordsLookAhead < slots.size()) groups.prefetch(slots[k + kRecordsLookAhead].player);
        const std::uint32_t* group = slots[k].used ? groups.find(slots[k].player) : nullptr;
        if (group == nullptr) continue;
        if (kept != k) slots[kept] = slots[k];
        if (group_slot[*group] == kNone) group_slot[*group] = static_cast<std::uint32_t>(kept);
        ++kept;
    }
    auto next_free = static_cast<std::uint32_t>(kept);
    for (std::uint32_t& slot : group_slot)
        if (slot == kNone) slot = next_free++;
    // The rings past the kept ones (a gone player's, or one moved down)
    // become empty where the list needs them: their counted samples are
    // cleared, not the whole ring built again. Free slots beyond the
    // newcomers' stay for a list that repeats an id, and go with the next
    // list.
    for (std::size_t k = kept; k < std::min(slots.size(), players.size()); ++k) {
        clear_samples(slots[k]);
        slots[k].used = false;
        slots[k].player = 0;
    }
    slots.resize(players.size());

    const std::uint64_t arrived = store.clock.count;
    const auto take = [arrived](PlayerSampleRing& slot, const protocol::ReplicatedPlayer& r) {
        if (!slot.used) {
            slot.used = true;
            slot.player = r.id;
        }
        if (slot.count > 0) {
            const PlayerSample& newest = slot.sample(slot.count - 1);
            TOVEK_ASSERT(newest.present, "sample");
            if (!history_continues(newest.record, r)) {
                clear_samples(slot);
            } else if (slot.count == kPlayerSampleCapacity) {
                // The oldest makes room: the next one is the oldest now.
                slot.first = static_cast<std::uint8_t>((slot.first + 1) % kPlayerSampleCapacity);
                --slot.count;
            }
        }
        slot.sample(slot.count) = PlayerSample{true, arrived, r};
        ++slot.count;
    };
    if (group_count == players.size()) {
        // Every record has a slot of its own (its group is its index): the
        // slots are written in their order, which no order of the list
        // scatters over the store. The groups' scratch becomes each slot's
        // record.
        for (std::uint32_t i = 0; i < group_count; ++i) group_of[group_slot[i]] = i;
        for (std::size_t k = 0; k < slots.size(); ++k) take(slots[k], players[group_of[k]]);
    } else {
        for (std::size_t i = 0; i < players.size(); ++i) take(slots[group_slot[group_of[i]]], players[i]);
    }
    return core::ok_unit;
}

}  // namespace tovek::net
