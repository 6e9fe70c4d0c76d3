#include "net/entity_merge.hpp"

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "net/entity_orientation.hpp"

namespace tovek::net {
namespace {

constexpr std::uint8_t kMaxCatchUp = 5;
constexpr std::uint32_t kMaxAheadTicks = 255;

// Walks a list of records and the tracks keyed by id together, in id order,
// so a list of n records over n tracks costs one sort and one pass rather
// than a search of the tracks per record. Records of one id keep their list
// order, and each record touches only its own id's track, so the tracks end
// as if the records had been taken one by one in the list's order. Tracks
// whose id the list does not name are dropped as the walk passes them.
template <class Tracks, class Record>
class ListedWalk {
public:
    ListedWalk(Tracks& tracks, std::span<const Record> received)
        : tracks_(tracks), received_(received), at_(tracks.begin()) {
        order_.reserve(received.size());
        for (std::size_t i = 0; i < received.size(); ++i) order_.push_back(static_cast<std::uint32_t>(i));
        const auto by_id = [&](std::uint32_t a, std::uint32_t b) { return received[a].id < received[b].id; };
        if (!std::is_sorted(order_.begin(), order_.end(), by_id)) std::stable_sort(order_.begin(), order_.end(), by_id);
    }
    ListedWalk(const ListedWalk&) = delete;
    ListedWalk& operator=(const ListedWalk&) = delete;

    // Each record in id order, once; the unlisted tracks past the last
    // record go at the end.
    template <class Visit>
    void each(Visit visit) {
        for (const std::uint32_t i : order_) {
            const Record& r = received_[i];
            seek(r.id);
            visit(r);
        }
        if (listed_) ++at_;
        tracks_.erase(at_, tracks_.end());
        listed_ = false;
    }

    // The record's track, made from `args` when it has none.
    template <class... Args>
    std::pair<typename Tracks::iterator, bool> try_emplace(std::uint32_t id, Args&&... args) {
        const bool created = !listed_;
        if (created) at_ = tracks_.emplace_hint(at_, std::piecewise_construct, std::forward_as_tuple(id),
                                                std::forward_as_tuple(std::forward<Args>(args)...));
        listed_ = true;
        return {at_, created};
    }

    // Drops the record's track, if any.
    void erase() {
        if (listed_) at_ = tracks_.erase(at_);
        listed_ = false;
    }

private:
    // Moves to the first track at or past id, dropping the unlisted ones
    // on the way; a track of an earlier record stays.
    void seek(std::uint32_t id) {
        if (listed_ && at_->first < id) {
            ++at_;
            listed_ = false;
        }
        while (at_ != tracks_.end() && at_->first < id) at_ = tracks_.erase(at_);
        listed_ = at_ != tracks_.end() && at_->first == id;
    }

    Tracks& tracks_;
    std::span<const Record> received_;
    std::vector<std::uint32_t> order_;
    typename Tracks::iterator at_;
    // Whether at_ is the track of the record being visited.
    bool listed_ = false;
};

// The motion a weapon gives the record, when the weapon supports it.
using MotionOf = std::optional<defs::ProjectileMotion> (*)(const defs::WeaponDef&);

std::optional<defs::ProjectileMotion> supported(const defs::WeaponDef* weapon, MotionOf motion_of) {
    if (weapon == nullptr) return std::nullopt;
    auto motion = motion_of(*weapon);
    if (!motion || !motion->is_valid()) return std::nullopt;
    return motion;
}

std::optional<defs::ProjectileMotion> grenade_motion(const defs::WeaponDef& w) { return w.projectile; }
std::optional<defs::ProjectileMotion> supply_motion(const defs::WeaponDef& w) {
    return w.supply ? std::optional(w.supply->motion) : std::nullopt;
}
std::optional<defs::ProjectileMotion> recon_motion(const defs::WeaponDef& w) {
    return w.recon ? std::optional(w.recon->motion) : std::nullopt;
}
std::optional<defs::ProjectileMotion> mine_motion(const defs::WeaponDef& w) {
    return w.mine ? w.projectile : std::nullopt;
}
std::optional<defs::ProjectileMotion> emplacement_motion(const defs::WeaponDef& w) {
    return w.emplacement ? w.projectile : std::nullopt;
}

void reset_timing(TrackTiming& timing, const defs::ProjectileMotion& motion, std::uint32_t snapshot_tick,
                  std::uint8_t catch_up) {
    timing = TrackTiming{motion, snapshot_tick, 0, catch_up};
}

Quaternion grenade_orientation(const sim::ThrownGrenade& g, const defs::WeaponDef& weapon) {
    if (g.anchor) {
        const auto& n = g.anchor->normal;
        return shortest_arc_from_z({static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])});
    }
    if (weapon.launcher) return shortest_arc_from_z(g.velocity);
    return kIdentityRotation;
}

void merge_equipment(EquipmentTracks& store, std::uint32_t snapshot_tick,
                     std::span<const sim::PlacedEquipment> received, const IndexedDefinitions& definitions,
                     MotionOf motion_of) {
    ListedWalk walk(store.tracks, received);
    walk.each([&](const sim::PlacedEquipment& r) {
        const auto motion = supported(definitions.nth<defs::WeaponDef>(r.weapon), motion_of);
        if (!motion) {
            walk.erase();
            return;
        }
        auto [it, created] = walk.try_emplace(r.id, EquipmentTrack{r, r, {}});
        EquipmentTrack& t = it->second;
        const bool same = !created && t.current.weapon == r.weapon && t.current.owner == r.owner;
        const std::uint8_t catch_up = same ? catch_up_steps(t.timing.tick, snapshot_tick) : 0;
        t.current = r;
        if (!same || r.anchor) t.previous = r;
        reset_timing(t.timing, *motion, snapshot_tick, catch_up);
    });
}

}  // namespace

std::uint8_t catch_up_steps(std::uint32_t track_tick, std::uint32_t snapshot_tick) noexcept {
    const std::uint32_t ahead = track_tick - snapshot_tick;
    if (ahead > kMaxAheadTicks) return 0;
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(ahead, kMaxCatchUp));
}

void merge_grenades(GrenadeTracks& store, std::uint32_t snapshot_tick, std::span<const sim::ThrownGrenade> received,
                    const IndexedDefinitions& definitions) {
    ListedWalk walk(store.tracks, received);
    walk.each([&](const sim::ThrownGrenade& r) {
        const defs::WeaponDef* weapon = definitions.nth<defs::WeaponDef>(r.weapon);
        const auto motion = supported(weapon, grenade_motion);
        if (!motion) {
            walk.erase();
            return;
        }
        auto [it, created] = walk.try_emplace(r.id);
        GrenadeTrack& t = it->second;
        if (created) t.previous.record = r;
        const bool same = !created && t.current.record.weapon == r.weapon;
        const std::uint8_t catch_up = same ? catch_up_steps(t.timing.tick, snapshot_tick) : 0;
        const bool anchored = r.anchor.has_value();
        if (!same || anchored) {
            const Quaternion o = grenade_orientation(r, *weapon);
            t.current.orientation = o;
            t.previous.orientation = o;
        }
        t.current.record = r;
        t.current.grounded = anchored;
        if (created) t.previous.grounded = anchored;
        reset_timing(t.timing, *motion, snapshot_tick, catch_up);
        t.trigger = weapon->launcher ? std::optional(weapon->launcher->trigger) : std::nullopt;
        t.adhesive = weapon->throwing && weapon->throwing->terrain_adhesion;
        t.contact = 0;
    });
    if (!has_contact_fused_grenade(store)) {
        store.contact_volumes.clear();
        store.volume_index.clear();
    }
}

void merge_supplies(EquipmentTracks& store, std::uint32_t snapshot_tick,
                    std::span<const sim::PlacedEquipment> received, const IndexedDefinitions& definitions) {
    merge_equipment(store, snapshot_tick, received, definitions, supply_motion);
}

void merge_recon_stations(EquipmentTracks& store, std::uint32_t snapshot_tick,
                          std::span<const sim::PlacedEquipment> received,
                          const IndexedDefinitions& definitions) {
    merge_equipment(store, snapshot_tick, received, definitions, recon_motion);
}

void merge_mines(EquipmentTracks& store, std::uint32_t snapshot_tick, std::span<const sim::PlacedEquipment> received,
                 const IndexedDefinitions& definitions) {
    merge_equipment(store, snapshot_tick, received, definitions, mine_motion);
}

void merge_emplacements(EmplacementTracks& store, std::uint32_t snapshot_tick, std::uint64_t local_tick,
                        std::span<const sim::EmplacementState> received,
                        const IndexedDefinitions& definitions) {
    if (!store.clock.accept(snapshot_tick, local_tick)) return;
    store.last_local = local_tick;
    ListedWalk walk(store.tracks, received);
    walk.each([&](const sim::EmplacementState& r) {
        const auto motion = supported(definitions.nth<defs::WeaponDef>(r.weapon), emplacement_motion);
        if (!motion) {
            walk.erase();
            return;
        }
        auto [it, created] = walk.try_emplace(r.id, EmplacementTrack{r, r, {}, {}});
        EmplacementTrack& t = it->second;
        const sim::EmplacementState& c = t.current;
        // Compared as floats, so a NaN base yaw never matches.
        const bool same =
            !created && c.weapon == r.weapon && c.owner == r.owner && c.team == r.team && c.yaw == r.yaw;
        const std::uint8_t catch_up = same ? catch_up_steps(t.timing.tick, snapshot_tick) : 0;
        if (!same) t.poses.clear();
        t.current = r;
        if (!same || r.anchor) t.previous = r;
        reset_timing(t.timing, *motion, snapshot_tick, catch_up);
        t.poses.push({true, store.clock.count, r.aim_yaw, r.aim_pitch});
    });
}

void merge_debris(DebrisTracks& store, std::uint32_t snapshot_tick, std::span<const sim::DebrisPiece> received,
                  const defs::IndexedWeather& weather) {
    ListedWalk walk(store.tracks, received);
    walk.each([&](const sim::DebrisPiece& r) {
        const defs::TornadoProfile* profile = weather.tornado(r.kind);
        if (profile == nullptr || !profile->debris) return;
        const defs::Debris& parameters = *profile->debris;
        auto [it, created] = walk.try_emplace(r.id, DebrisTrack{r, r, parameters, snapshot_tick, 0});
        if (created) return;
        DebrisTrack& t = it->second;
        t.current = r;
        t.parameters = parameters;
        t.tick = snapshot_tick;
        t.steps = 0;
    });
}

core::Status<> reserve_contact_volumes(GrenadeTracks& store, std::size_t n) {
    if (n <= store.charged_bodies) return core::ok_unit;
    // Room other owners gave back returns to the ledger only when it
    // measures again.
    if (auto measured = store.ledger->refresh(); !measured) return core::fail(std::move(measured).error());
    const std::uint64_t bytes = std::uint64_t{n} * (sizeof(ContactVolume) + 2 * sizeof(std::uint32_t)) +
                                ContactVolumeIndex::bytes_for(n);
    TOVEK_TRY_STATUS(store.contact_charge.grow_to(bytes));
    store.contact_volumes.reserve(n);
    store.contact_scratch.near.reserve(n);
    store.contact_scratch.near_move.reserve(n);
    store.charged_bodies = n;
    return core::ok_unit;
}

core::Status<> refresh_contact_volumes(GrenadeTracks& store, const defs::HumanoidDef& humanoid,
                                       std::span<const protocol::ReplicatedPlayer> players,
                                       const IndexedDefinitions& definitions) {
    store.contact_volumes.clear();
    store.volume_index.clear();
    if (!has_contact_fused_grenade(store)) return core::ok_unit;
    TOVEK_TRY_STATUS(reserve_contact_volumes(store, players.size()));
    build_contact_volumes(store.contact_volumes, players, humanoid, definitions);
    store.volume_index.build(store.contact_volumes);
    return core::ok_unit;
}

bool has_contact_fused_grenade(const GrenadeTracks& store) noexcept {
    return std::any_of(store.tracks.begin(), store.tracks.end(), [](const auto& entry) {
        return entry.second.trigger == defs::LauncherTrigger::ContactOrFuse;
    });
}

}  // namespace tovek::net
