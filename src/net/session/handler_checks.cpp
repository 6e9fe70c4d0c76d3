/*
 * Compares what the server sent with the installed definitions, the world and the map description,
 * and returns plain verdicts. The functions named invalid_, with bounds_differ and
 * descriptor_mismatch, answer true for trouble, while the height, alignment and cell checks answer
 * true for a fit. List checks stop at the first bad entry, so a verdict does not tell which one
 * failed. The four placed-object checks share one template, which looks up a radius by kind and
 * asks StatePlayers about the owner. The only state that changes is the id table StatePlayers
 * fills on its first search.
 */
#include "net/session/handler_checks.hpp"

#include <algorithm>
#include <cmath>

#include "net/combat_check.hpp"
#include "protocol/object_records.hpp"
#include "sim/grenade_check.hpp"
#include "sim/smoke_field.hpp"

namespace tovek::net {

namespace {

// Both ends are inside the range, and a NaN fails because comparisons with it are false.
bool radius_in_range(float r) noexcept { return r >= 0.02f && r <= 0.5f; }

// The radius the kind of placed object rests with, or none when the weapon
// does not make that kind.
enum class Placed { Supply, Recon, Mine, Emplacement };

// Supplies and recon stations carry the radius in their own motion; mines and emplacements borrow
// it from the projectile, so a weapon without a projectile makes neither.
std::optional<float> placed_radius(const defs::WeaponDef& w, Placed kind) noexcept {
    switch (kind) {
    case Placed::Supply:
        if (!w.supply) return std::nullopt;
        return w.supply->motion.radius;
    case Placed::Recon:
        if (!w.recon) return std::nullopt;
        return w.recon->motion.radius;
    case Placed::Mine:
        if (!w.mine || !w.projectile) return std::nullopt;
        return w.projectile->radius;
    case Placed::Emplacement:
        if (!w.emplacement || !w.projectile) return std::nullopt;
        return w.projectile->radius;
    }
    return std::nullopt;
}

template <class Record>
bool invalid_placed(std::span<const Record> list, const StatePlayers& owners, const SessionContent& content,
                    Placed kind) noexcept {
    // An empty list passes before the content is looked at, so a state without objects is accepted
    // even when no definitions are installed; a single entry would then be refused.
    if (list.empty()) return false;
    if (content.definitions.empty()) return true;
    for (const auto& o : list) {
        if (!owners.names(o.owner)) return true;
        bool sound = false;
        if constexpr (std::is_same_v<Record, sim::EmplacementState>) {
            sound = sim::emplacement_state_valid(o);
        } else {
            sound = sim::placed_equipment_valid(o);
        }
        if (!sound) return true;
        const defs::WeaponDef* weapon = content.weapon(o.weapon);
        if (weapon == nullptr) return true;
        const auto radius = placed_radius(*weapon, kind);
        if (!radius || !radius_in_range(*radius)) return true;
        if constexpr (std::is_same_v<Record, sim::EmplacementState>) {
            // Written as a negated comparison so that a NaN pitch is refused too. The emplacement
            // is known to be set, since placed_radius gave a radius for this kind.
            if (!(std::fabs(o.aim_pitch) <= weapon->emplacement->pitch_limit)) return true;
        }
        // Only an anchored object is held to a resting height; one without an anchor skips this
        // test.
        if (o.anchor && !resting_height_matches(o.position, o.anchor->cell[1], *radius)) return true;
    }
    return false;
}

}  // namespace

bool invalid_combat(const protocol::CombatState& combat, const SessionContent& content) noexcept {
    return !check_combat_state(combat, content.definitions);
}

bool invalid_players(std::span<const protocol::ReplicatedPlayer> players, const SessionContent& content) noexcept {
    const std::size_t teams = content.teams();
    const std::size_t weapons = content.weapons();
    for (const auto& p : players) {
        // Handles are zero-based indices, so one equal to the count is already out of range: with
        // 2 teams, 0 and 1 pass and 2 fails.
        if (p.team >= teams || p.weapon >= weapons) return true;
        if (p.loadout && *p.loadout >= content.loadouts) return true;
        if (p.link && p.link->index >= content.jetpack_controls.size()) return true;
    }
    return false;
}

StatePlayers::StatePlayers(std::span<const protocol::ReplicatedPlayer> players, std::optional<std::uint64_t> own)
    : players_(players), own_(own) {
    // names() is noexcept and fills this table later, so the allocation has to happen here, where
    // a failure can still be thrown.
    ids_.reserve(players.size());
}

// The own id is answered without touching the table. The first other question writes the mutable
// members although the method is const, so calls on one instance must not overlap between threads.
bool StatePlayers::names(std::uint64_t id) const noexcept {
    if (own_ && *own_ == id) return true;
    if (!sorted_) {
        // Within the room reserved: nothing is allocated here.
        for (const auto& p : players_) ids_.push_back(p.id);
        std::sort(ids_.begin(), ids_.end());
        sorted_ = true;
    }
    // Needs the sorted order made above; an id listed twice does not disturb the search.
    return std::binary_search(ids_.begin(), ids_.end(), id);
}

bool invalid_grenades(std::span<const sim::ThrownGrenade> grenades, const StatePlayers& owners,
                      const SessionContent& content) noexcept {
    if (grenades.empty()) return false;
    if (content.definitions.empty()) return true;
    for (const auto& g : grenades) {
        if (!owners.names(g.owner)) return true;
        if (!protocol::grenade_valid(g)) return true;
        const defs::WeaponDef* weapon = content.weapon(g.weapon);
        if (weapon == nullptr || !sim::grenade_matches_weapon(g, *weapon)) return true;
    }
    return false;
}

bool invalid_supplies(std::span<const sim::PlacedEquipment> list, const StatePlayers& owners,
                      const SessionContent& content) noexcept {
    return invalid_placed(list, owners, content, Placed::Supply);
}
bool invalid_recon_stations(std::span<const sim::PlacedEquipment> list, const StatePlayers& owners,
                      const SessionContent& content) noexcept {
    return invalid_placed(list, owners, content, Placed::Recon);
}
bool invalid_mines(std::span<const sim::PlacedEquipment> list, const StatePlayers& owners,
                      const SessionContent& content) noexcept {
    return invalid_placed(list, owners, content, Placed::Mine);
}
bool invalid_emplacements(std::span<const sim::EmplacementState> list, const StatePlayers& owners,
                      const SessionContent& content) noexcept {
    return invalid_placed(list, owners, content, Placed::Emplacement);
}

bool invalid_smoke(std::span<const protocol::SmokeRecord> list, const SessionContent& content,
                   const world::World& world) noexcept {
    if (list.empty()) return false;
    if (content.definitions.empty()) return true;
    for (const auto& s : list) {
        if (!protocol::smoke_record_valid(s)) return true;
        const defs::WeaponDef* weapon = content.weapon(s.weapon);
        if (weapon == nullptr || !weapon->smoke) return true;
        // The field's place and age are what the check reads; its densities
        // stay where they are.
        sim::SmokeField shape;
        shape.position = s.position;
        shape.corner = s.corner;
        shape.dims = s.dims;
        shape.age_ticks = s.age_ticks;
        shape.id = s.id;
        shape.weapon = s.weapon;
        // The smoke definition can be dereferenced because a weapon without one has already
        // returned.
        if (!sim::smoke_field_valid(shape, world, *weapon->smoke)) return true;
    }
    return false;
}

bool invalid_damageable_targets(std::span<const protocol::TargetState> targets, const SessionContent& content,
                                const map::MapDescription* description) noexcept {
    // Entries are paired with definitions by position, so the counts must agree exactly: with 3
    // definitions, lists of 2 or 4 fail, and an empty list passes only when none are defined.
    if (targets.size() != content.count<defs::DamageableTargetDef>()) return true;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const protocol::TargetState& t = targets[i];
        const defs::DamageableTargetDef* def = content.nth<defs::DamageableTargetDef>(i);
        if (def == nullptr) return true;
        // The two corners are computed only to see that they can be represented; the bounds test
        // below uses the cell of the position itself.
        const auto low = t.position.translate({-0.45, -0.0001, -0.45});
        const auto high = t.position.translate({0.45, 3.65, 0.45});
        if (!low || !high) return true;
        if (t.health > def->max_health) return true;
        if (description != nullptr && !description->world.contains(t.position.cell)) return true;
    }
    return false;
}

bool resting_height_matches(const world::Position& position, std::int64_t support_y, double radius) noexcept {
    // The cell difference is exact in 128 bits even where it leaves 64.
    const __int128 cells = static_cast<__int128>(position.cell[1]) - static_cast<__int128>(support_y);
    // The cells are subtracted as integers before the conversion, so the fraction survives even
    // far from the origin. For cell y 11, offset 0.25, support 10 and radius 0.25, the height is
    // 1.25, which equals radius + 1.
    const double height = static_cast<double>(cells) + static_cast<double>(position.offset[1]);
    return std::fabs(height - (radius + 1.0)) <= 0.0001;
}

bool bounds_differ(const protocol::SessionDescription& d, const world::WorldBounds& bounds) noexcept {
    return d.world_min != bounds.min || d.world_max != bounds.max;
}

bool descriptor_mismatch(const std::array<std::uint8_t, 32>& digest, std::uint64_t length,
                         const world::WorldBounds& bounds, const std::array<std::uint8_t, 32>& held_digest,
                         std::uint64_t held_length, const world::WorldBounds& held_bounds) noexcept {
    // Another digest is another description and is not judged here, so false does not mean that
    // the two agree.
    if (digest != held_digest) return false;
    return length != held_length || bounds != held_bounds;
}

bool interest_aligned(const world::TerrainBox& box, const world::TerrainCell& extent) noexcept {
    constexpr std::array<std::uint64_t, 3> page{16, 32, 16};
    for (int a = 0; a < 3; ++a) {
        if (extent[a] == 0) return false;
        if (box.min[a] % page[a] != 0 || box.min[a] >= box.max[a] || box.max[a] > extent[a]) return false;
        // A box may end off a page boundary only at the world's edge. With an extent of 40 and a
        // page of 16, 16 to 32 and 16 to 40 pass, but 16 to 36 fails.
        if (box.max[a] != extent[a] && box.max[a] % page[a] != 0) return false;
    }
    return true;
}

bool change_cell_inside(const std::array<std::uint64_t, 3>& cell, const world::World& world) noexcept {
    world::Cell3 absolute{};
    for (int a = 0; a < 3; ++a) {
        // Subtracting as unsigned gives the right width even where the signed difference would
        // overflow: bounds of -8 and 8 give 16, and relative cell 3 becomes absolute -5.
        const std::uint64_t extent =
            static_cast<std::uint64_t>(world.bounds.max[a]) - static_cast<std::uint64_t>(world.bounds.min[a]);
        if (cell[a] >= extent) return false;
        const __int128 at = static_cast<__int128>(world.bounds.min[a]) + static_cast<__int128>(cell[a]);
        // Reversed bounds wrap to a huge extent above and are caught here. Passing this test also
        // means the narrowing to 64 bits below loses nothing.
        if (at < world.bounds.min[a] || at >= world.bounds.max[a]) return false;
        absolute[a] = static_cast<std::int64_t>(at);
    }
    return world.voxel_at(absolute).has_value();
}

}  // namespace tovek::net
