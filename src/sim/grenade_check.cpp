/*
 * Tests a replicated grenade against its weapon's definition, from the general to the particular.
 * The weapon kind is settled first, so the projectile record may be read afterwards; then come the
 * grenade's own values, its fuse against the weapon's limits and, when it is anchored, its resting
 * place.
 */
#include "sim/grenade_check.hpp"

#include <cmath>
#include <variant>

#include "sim/record_checks.hpp"

namespace tovek::sim {
namespace {

constexpr std::uint8_t kPhaseLimit = 5;
constexpr double kFaceTolerance = static_cast<double>(0.0001f);

bool fuse_well_formed(const Fuse& f) noexcept {
    if (const auto* t = std::get_if<fuse::Timed>(&f)) return t->remaining != 0;
    // std::get throws on any other alternative, which ends the program in a noexcept function, so
    // a further fuse kind needs its own branch first.
    const auto& a = std::get<fuse::Armed>(f);
    return a.total != 0 && a.elapsed < a.total;
}

// Bounds each component rather than the speed as a whole. The finite test must stay, because fmax
// passes over NaN.
bool velocity_admitted(const std::array<float, 3>& v) noexcept {
    float largest = 0.0f;
    for (float c : v) {
        if (!std::isfinite(c)) return false;
        largest = std::fmax(largest, std::fabs(c));
    }
    return largest <= kObjectSpeedBound;
}

bool fuse_fits_weapon(const ThrownGrenade& g, const defs::WeaponDef& weapon) noexcept {
    if (!weapon.surface_charge) return std::holds_alternative<fuse::Timed>(g.fuse);
    const defs::SurfaceChargeDef& charge = *weapon.surface_charge;
    // For a surface charge the phase must equal the definition's terrain radius.
    if (g.phase != charge.terrain_radius) return false;
    if (const auto* t = std::get_if<fuse::Timed>(&g.fuse)) {
        const auto* timed = std::get_if<defs::TimedActivation>(&charge.activation);
        // The remaining time may not exceed the full fuse: with 80 fuse ticks, 80 passes and 81
        // fails.
        return timed != nullptr && timed->fuse_ticks >= t->remaining;
    }
    const auto& a = std::get<fuse::Armed>(g.fuse);
    const auto* remote = std::get_if<defs::RemoteActivation>(&charge.activation);
    return remote != nullptr && remote->arming_ticks >= a.elapsed && remote->lifetime_ticks >= a.total;
}

}  // namespace

bool anchored_grenade_at_rest(const Anchor& anchor, const world::Position& position,
                              const std::array<float, 3>& velocity, const defs::WeaponDef& weapon,
                              float radius) noexcept {
    const bool can_rest = weapon.surface_charge.has_value() ||
                          (weapon.throwing.has_value() && weapon.throwing->terrain_adhesion.has_value());
    if (!can_rest) return false;
    for (float v : velocity) {
        if (v != 0.0f) return false;  // NaN fails too
    }
    if (!rest_position_valid(anchor, position)) return false;
    const double r = static_cast<double>(radius);
    for (int a = 0; a < 3; ++a) {
        // The centre along this axis, measured from the anchored cell's lower corner. For radius
        // 0.1 it must be near 1.1 on a positive face and near -0.1 on a negative one; axes with a
        // zero normal are not compared here.
        const double c = core::i128_to_double(core::i128{position.cell[a]} - anchor.cell[a]) +
                         static_cast<double>(position.offset[a]);
        // The centre lies one radius off the anchored face.
        if (anchor.normal[a] >= 1) {
            if (!(std::fabs(c - (1.0 + r)) <= kFaceTolerance)) return false;
        } else if (anchor.normal[a] <= -1) {
            if (!(std::fabs(c - (-r)) <= kFaceTolerance)) return false;
        }
    }
    return true;
}

bool grenade_matches_weapon(const ThrownGrenade& g, const defs::WeaponDef& weapon) noexcept {
    if (!weapon.projectile || weapon.mechanism != defs::WeaponMechanism::Projectile || weapon.mine ||
        weapon.emplacement)
        return false;
    if (!fuse_well_formed(g.fuse)) return false;
    if (!body_box_representable(g.position)) return false;
    if (!velocity_admitted(g.velocity) || g.phase >= kPhaseLimit) return false;
    const float radius = weapon.projectile->radius;
    // Written as a negated range test so that a NaN radius is refused as well.
    if (!(radius >= 0.02f && radius <= 0.5f)) return false;
    if (!fuse_fits_weapon(g, weapon)) return false;
    return !g.anchor || anchored_grenade_at_rest(*g.anchor, g.position, g.velocity, weapon, radius);
}

}  // namespace tovek::sim
