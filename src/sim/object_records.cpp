/*
 * Checks replicated records field by field and against each other, and builds the starting combat
 * state. Placed equipment and emplacements share the same position, speed and anchor rules. Debris
 * is checked in two stages: its own fields first, then the world's materials and bounds and the
 * weather configuration.
 */
#include "sim/object_records.hpp"

#include <algorithm>
#include <cmath>

namespace tovek::sim {
namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr std::uint16_t kTimerBound = 3600;
constexpr double kDebrisMargin = 0.5;

bool within(float v, float bound) noexcept { return std::isfinite(v) && std::fabs(v) <= bound; }

// Every component finite and the largest magnitude within the bound.
bool object_speed_valid(const std::array<float, 3>& v) noexcept {
    // Finiteness is tested first because std::max gives an order-dependent answer once a NaN is
    // among its arguments.
    for (float c : v)
        if (!std::isfinite(c)) return false;
    return std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])}) <= kObjectSpeedBound;
}

// An anchored object rests on the top face of its cell, at rest.
bool anchor_rule(const std::optional<Anchor>& anchor, const std::array<float, 3>& v,
                 const world::Position& p) noexcept {
    if (!anchor) return true;
    if (anchor->normal != std::array<std::int32_t, 3>{0, 1, 0}) return false;
    if (v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f) return false;
    return rest_position_valid(*anchor, p);
}

}  // namespace

bool combat_state_valid(const CombatState& c) noexcept {
    if (!within(c.angle, kPi)) return false;
    if (c.health > c.max_health) return false;
    if (c.task_remaining > c.task_total) return false;
    // Remaining and total are zero together, so a finished task must clear its total as well: 0 of
    // 40 is rejected, 0 of 0 and 40 of 40 pass.
    if ((c.task_remaining == 0) != (c.task_total == 0)) return false;
    if (c.task_remaining != 0 && c.health == 0) return false;
    if (c.health == 0 && c.cargo != 0) return false;
    // Written as a negated range so that NaN fails too.
    if (!(c.fraction >= 0.0f && c.fraction <= 1.0f)) return false;
    if (c.action) {
        const JetpackState& j = *c.action;
        // The weapon must index the magazine list, so this test also keeps later lookups by that
        // index in range.
        if (c.life == 0 || j.weapon == 255 || j.weapon >= c.magazine.size()) return false;
        if (c.health == 0 && (j.active || j.ignition != 0)) return false;
    }
    if (c.team > 253) return false;
    // A pending team change needs a pending loadout, while a pending loadout may stand alone.
    if (c.next_team && (*c.next_team > 253 || !c.next_loadout)) return false;
    if (c.weapon == 255) return false;
    if (c.loadout && c.loadout->item == 255) return false;
    if (c.next_loadout && c.next_loadout->item == 255) return false;
    // At most 255 entries keeps the highest index at 254, so 255 can never name a real weapon.
    if (c.magazine.size() > 255 || c.reserve.size() != c.magazine.size()) return false;
    if (std::any_of(c.reserve.begin(), c.reserve.end(), [](std::uint16_t r) { return r > 4095; })) return false;
    if (c.reload_ticks > kTimerBound || c.place_cooldown > kTimerBound || c.respawn_ticks > kTimerBound) return false;
    // A living player has no respawn countdown; a dead one may have any value up to the bound,
    // including 0.
    return c.health == 0 || c.respawn_ticks == 0;
}

bool placed_equipment_valid(const PlacedEquipment& o) noexcept {
    if (!body_box_representable(o.position) || !object_speed_valid(o.velocity)) return false;
    if (!within(o.yaw, kPi)) return false;
    return anchor_rule(o.anchor, o.velocity, o.position);
}

bool emplacement_state_valid(const EmplacementState& o) noexcept {
    if (!body_box_representable(o.position) || !object_speed_valid(o.velocity)) return false;
    if (!within(o.yaw, kPi) || !within(o.aim_yaw, kPi) || !within(o.aim_pitch, kHalfPi)) return false;
    return anchor_rule(o.anchor, o.velocity, o.position);
}

bool debris_piece_valid(const DebrisPiece& d) noexcept {
    if (d.voxel == 0 && d.material == 0) return false;
    if (((d.voxel >> 24) & 2u) != 0) return false;
    return body_box_representable(d.position) && object_speed_valid(d.velocity);
}

bool debris_admissible(const DebrisPiece& d, const world::World& world, const defs::IndexedWeather& weather) noexcept {
    if (!debris_piece_valid(d)) return false;
    const std::size_t materials = world.materials ? world.materials->size() : 0;
    // Material numbers start at 1 and 0 means none, so a value equal to the count is still the
    // last valid one.
    if (d.material > materials) return false;
    const defs::TornadoProfile* profile = weather.tornado(d.kind);
    if (profile == nullptr || !profile->debris) return false;
    const world::Vec3d from_min = d.position.relative_to(world.bounds.min);
    const world::Vec3d from_max = d.position.relative_to(world.bounds.max);
    for (int a = 0; a < 3; ++a)
        if (!(from_min[a] >= kDebrisMargin)) return false;
    // The upper margin applies to x and z only, so debris may be above the top of the bounds. A
    // piece 0.4 inside the maximum x face gives -0.4 and is refused; 0.5 inside passes.
    return from_max[0] <= -kDebrisMargin && from_max[2] <= -kDebrisMargin;
}

}  // namespace tovek::sim

namespace tovek::sim {

CombatState CombatState::initial(std::size_t weapon_count) {
    CombatState c;
    // The field's own default is 0, so full has to be set here.
    c.fraction = 1.0f;
    if (weapon_count != 0) {
        c.magazine.assign(weapon_count, 0);
        c.reserve.assign(weapon_count, 0);
    }
    return c;
}

}  // namespace tovek::sim
