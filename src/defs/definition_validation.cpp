/*
 * Decides whether a definition is acceptable and answers with ok or with a refusal that carries
 * one message. validate_definition checks ID, role and label, then visits the variant and hands
 * the value to the check of its kind; weapons and environments have the longest paths.
 * validate_weapon walks an ordered list of rules matched by position with a list of messages.
 * Order matters there, because some rules skip cases that an earlier one has already settled.
 * Definitions are read and never changed; relative fog is judged on a copy.
 */
#include "defs/definition_validation.hpp"

#include <cmath>
#include <string_view>

#include "defs/content_roles.hpp"
#include "defs/identifiers.hpp"
#include "defs/refusal.hpp"
#include "defs/weather_validation.hpp"

namespace tovek::defs {

namespace {

using A = WeaponAction;
using M = WeaponMechanism;

bool either_action(const WeaponDef& w, A a) noexcept { return w.primary == a || w.secondary == a; }
bool is_firearm(M m) noexcept { return m == M::Hitscan || m == M::Ballistic; }
// An absent reserve differs from a reserve of 0, so reserve_is(w, 0) demands that the weapon
// states the zero.
bool reserve_is(const WeaponDef& w, std::uint16_t v) noexcept { return w.reserve == std::optional<std::uint16_t>(v); }

// W1: the numbers every weapon has.
bool within_mechanism_bounds(const WeaponDef& w) noexcept {
    // Shields and jetpacks are exempt from the interval and range rules below; utility_consistent
    // later requires both values to be 0 for them.
    const bool passive = w.shield || w.jetpack;
    // The limits are inclusive: 16 pellets pass and 17 fail. A utility needs at least 1 pellet
    // too.
    if (w.damage > 1000 || w.draw_ticks > 3600 || w.reload > 3600 || w.pellets < 1 || w.pellets > 16) return false;
    // A utility has no upper limit on its interval, but the next test still refuses 0 unless the
    // item is passive.
    if (w.mechanism != M::Utility && w.interval > 3600) return false;
    if (w.interval == 0 && !passive) return false;
    // Range 0 is accepted for an emplacement; other active weapons need a range above 0 and up to
    // 512.
    if (!passive && (w.range > 512 || (w.range == 0 && !w.emplacement))) return false;
    // A magazine on these mechanisms must take time to reload: hitscan with magazine 30 and reload
    // 0 fails. Projectiles and utilities may hold a stock that is never reloaded, so magazine 3
    // with reload 0 passes here.
    if (w.mechanism != M::Projectile && w.mechanism != M::Utility && w.magazine != 0 && w.reload == 0) return false;
    return true;
}

// W2: exactly one payload on a utility and none elsewhere, each payload
// valid, and the stock, actions and sub-records each payload allows.
bool utility_consistent(const WeaponDef& w) noexcept {
    // Adding the presence flags catches both mistakes with one comparison: a utility with
    // treatment and repair counts 2, one without a payload counts 0, and neither equals the 1 it
    // needs.
    const int payloads = int(w.treatment.has_value()) + int(w.repair.has_value()) + int(w.supply.has_value()) +
                         int(w.recon.has_value()) + int(w.shield.has_value()) + int(w.jetpack.has_value());
    const bool utility = w.mechanism == M::Utility;
    // From here on a payload implies the utility mechanism and no two payloads coexist, so the
    // tests below can look at one payload at a time.
    if (payloads != (utility ? 1 : 0)) return false;
    if (w.treatment && w.treatment->health < 1) return false;
    if (w.repair && (w.repair->health < 1 || w.repair->block_cost < 1)) return false;
    if (w.supply && !w.supply->is_valid()) return false;
    if (w.shield && !w.shield->is_valid()) return false;
    if (w.recon && !w.recon->is_valid()) return false;
    if (w.jetpack && !w.jetpack->is_valid()) return false;
    const bool passive = w.jetpack || w.shield;
    if (utility) {
        if (w.damage != 0) return false;
        if ((passive || w.repair) && w.reload != 0) return false;
        // These three are used up from the magazine, so it must start with at least one and has no
        // reload.
        if ((w.treatment || w.supply || w.recon) && (w.magazine < 1 || w.reload != 0)) return false;
        // Even an explicit reserve of 0 is refused here, whereas repair, recon and passive items
        // must state exactly that 0.
        if ((w.treatment || w.supply) && w.reserve) return false;
        if (w.loadout != LoadoutSlot::Shared || w.loadout_selectable || w.automatic) return false;
        if (w.aim || w.firearm || w.projectile || w.flight || w.ballistics || w.smoke || w.throwing || w.emplacement) {
            return false;
        }
        // Either action may be any of these three, in any pairing, so one treatment can serve
        // allies with one button and the user with the other.
        const auto treatment_action = [](A a) { return a == A::None || a == A::UseAlly || a == A::UseSelf; };
        if (w.treatment && !(treatment_action(w.primary) && treatment_action(w.secondary))) return false;
        if (w.supply && !(w.primary == A::Fire && w.secondary == A::None)) return false;
        // A repair tool has no stock: magazine and reserve are both 0. Records that belong to
        // firing, charging, placing or reloading are refused rather than ignored.
        if (w.repair && !(w.magazine == 0 && reserve_is(w, 0) && w.primary == A::Repair && w.secondary == A::None &&
                          !w.interrupt_reload && !w.handling && !w.hit_damage && !w.magazine_reload && !w.launcher &&
                          !w.surface_charge && !w.mine && !w.stencil && !w.secondary_charge &&
                          !w.secondary_excavation_radius)) {
            return false;
        }
        if (w.recon && !(reserve_is(w, 0) && w.primary == A::Fire && w.secondary == A::None)) return false;
        if (passive) {
            // A passive item has no action, so interval and range, which within_mechanism_bounds
            // left unchecked for it, must be 0, and animations or a sight are refused.
            if (!(w.magazine == 0 && reserve_is(w, 0) && w.interval == 0 && w.range == 0 && w.primary == A::None &&
                  w.secondary == A::None && !w.interrupt_reload && !w.handling && !w.hit_damage &&
                  !w.magazine_reload && !w.launcher && !w.surface_charge && !w.secondary_charge &&
                  !w.secondary_excavation_radius && !w.use_animation && !w.prime_animation && !w.view.sight)) {
                return false;
            }
            // The same holds inside the view: one part with world, fire or reload set is enough to
            // refuse the whole item.
            for (const ViewPart& p : w.view.parts) {
                if (p.world || p.fire || p.reload) return false;
            }
        }
    } else if (either_action(w, A::UseAlly) || either_action(w, A::UseSelf)) {
        // These actions belong to a treatment, and a treatment is a utility by the payload count
        // above.
        return false;
    }
    // Ties the Repair action to the repair payload. A melee weapon with Repair as either action
    // fails because it has no payload. Passive items are left out, since both their actions are
    // already known to be None.
    if (!(utility && passive)) {
        if (w.primary == A::Repair) return w.repair.has_value();
        if ((w.secondary == A::Repair) != w.repair.has_value()) return false;
    }
    return true;
}

// The caller must have seen that magazine_reload is present, because it is dereferenced here. The
// sum is taken in 32 bits: reload 3000 with 600 extra ticks makes 3600 and passes, 601 fails.
bool magazine_reload_ok(const WeaponDef& w) noexcept {
    return w.magazine >= 1 && w.magazine <= 254 && is_firearm(w.mechanism) && !w.interrupt_reload &&
           std::uint32_t{w.reload} + w.magazine_reload->empty_extra_ticks <= 3600;
}

// Called when throwing has terrain_adhesion set. The thrown item must be primed and come from a
// finite stock: at least one in the magazine, a stated reserve of 0 and no reload. Other payloads
// and firing records are refused.
bool terrain_adhesion_ok(const WeaponDef& w) noexcept {
    return w.primary == A::Prime && w.secondary == A::None && w.magazine >= 1 && reserve_is(w, 0) && w.reload == 0 &&
           !w.automatic && !w.smoke && !w.supply && !w.treatment && !w.shield && !w.recon && !w.jetpack &&
           !w.launcher && !w.surface_charge && !w.mine && !w.emplacement && !w.firearm && !w.flight && !w.ballistics;
}

// What makes a view pose valid depends on whether the weapon aims, so that is passed in as a flag.
// The aim's own values are checked by the rule that runs before this one.
bool use_pose_ok(const WeaponDef& w) noexcept {
    const bool has_aim = w.aim.has_value();
    return w.view.is_valid_pose(has_aim) && w.held.is_valid() && (!w.secondary_charge || w.secondary_charge->is_valid()) &&
           (!w.use_animation || w.use_animation->is_valid()) && (!w.prime_animation || w.prime_animation->is_valid());
}

core::Status<> validate_environment(const EnvironmentDef& env) {
    // Absolute fog is checked in place; relative factors need a copy that
    // stands for them as the absolute range.
    if (!env.relative) return validate_weather(env.weather, kEnvironmentFogLimit);
    // The definition is const and must stay as given, so the replacement values go into a copy.
    Weather copy = env.weather;
    for (auto& [name, profile] : copy.profiles) {
        Values& v = profile.values;
        // This must come before the assignments below, which erase the factors. A start of 0 is
        // allowed, an end of 0 is not, and NaN or infinity fails in either place.
        if (!(std::isfinite(v.fog_start) && v.fog_start >= 0 && std::isfinite(v.fog_end) && v.fog_end > 0)) {
            return refuse("relative fog factors must be finite and nonnegative");
        }
        // The full range from 0 to 512 takes the place of the factors, so validate_weather can
        // judge the rest of the profile by the same rules as an absolute one.
        v.fog_start = 0;
        v.fog_end = kEnvironmentFogLimit;
    }
    return validate_weather(copy, kEnvironmentFogLimit);
}

core::Status<> check(bool ok, std::string_view message) { return ok ? core::Status<>(core::ok_unit) : refuse(message); }

}  // namespace

// The tests run from general to special and the order counts. For a passive item with magazine 0
// and reserve 0 the answer is false, which is why validate_weapon does not ask this for shields
// and jetpacks.
bool reserve_allowed(const WeaponDef& w) noexcept {
    if (!w.reserve) return true;
    const std::uint16_t v = *w.reserve;
    if (v > 4095) return false;
    // Must precede the magazine test, which would refuse a repair tool for its magazine of 0.
    if (w.mechanism == M::Utility && v == 0 && w.repair) return true;
    if (w.magazine == 0) return false;
    if (is_firearm(w.mechanism)) return true;
    if (w.launcher) return true;
    // Firearms and launchers have returned by now with any reserve up to 4095. What remains is
    // finite stock that may state 0 but carry nothing extra: a mine with magazine 2 passes with
    // reserve 0 and fails with 1.
    if (v == 0 && (w.surface_charge || (w.throwing && w.throwing->terrain_adhesion) || w.recon || w.mine)) return true;
    return v == 0 && w.emplacement.has_value();
}

// The unary plus turns each captureless lambda into a plain function pointer. Without it the
// lambdas would have different types and the list could not be deduced.
core::Status<> validate_weapon(const WeaponDef& w) {
    // Each rule is evaluated only when every earlier one held: the lambdas
    // run in order and the loop stops at the first failure.
    const auto steps = {
        +[](const WeaponDef& w) { return within_mechanism_bounds(w); },
        +[](const WeaponDef& w) { return utility_consistent(w); },
        +[](const WeaponDef& w) { return !w.smoke || w.smoke->is_valid(w.mechanism, w.damage); },
        +[](const WeaponDef& w) {
            // Comparing presence with the mechanism works both ways: a ballistic weapon without
            // flight fails, and so does a hitscan weapon with it.
            return w.flight.has_value() == (w.mechanism == M::Ballistic) && (!w.flight || w.flight->is_valid(w.range)) &&
                   (w.mechanism != M::Ballistic || w.firearm.has_value());
        },
        +[](const WeaponDef& w) { return !w.firearm || w.firearm->is_valid(w.mechanism); },
        +[](const WeaponDef& w) { return !w.magazine_reload || magazine_reload_ok(w); },
        +[](const WeaponDef& w) {
            return !w.secondary_excavation_radius ||
                   (w.mechanism == M::Melee && *w.secondary_excavation_radius <= 2 && w.secondary_charge.has_value());
        },
        +[](const WeaponDef& w) { return !either_action(w, A::PlaceLine) || w.mechanism == M::Build; },
        +[](const WeaponDef& w) {
            // The stencil and its action must come together; either one alone is refused.
            return w.stencil.has_value() == either_action(w, A::PlaceStencil) &&
                   (!w.stencil || w.stencil->is_valid(w.range, w.mechanism));
        },
        +[](const WeaponDef& w) { return !w.hit_damage || w.hit_damage->is_valid(w.mechanism); },
        +[](const WeaponDef& w) { return w.jetpack || w.shield || !w.reserve || reserve_allowed(w); },
        +[](const WeaponDef& w) { return !w.handling || w.handling->is_valid(w); },
        +[](const WeaponDef& w) { return !w.interrupt_reload || (w.magazine >= 1 && is_firearm(w.mechanism)); },
        +[](const WeaponDef& w) {
            return w.projectile.has_value() == (w.mechanism == M::Projectile) &&
                   (!w.projectile || w.projectile->is_valid());
        },
        +[](const WeaponDef& w) {
            // The finite test is needed beside the comparison, since an infinite depth would also
            // be greater than 0.
            return !w.blast_cover || (w.mechanism == M::Projectile && !w.smoke && std::isfinite(w.blast_cover->depth) &&
                                      w.blast_cover->depth > 0 && !w.emplacement);
        },
        +[](const WeaponDef& w) { return !w.throwing || w.throwing->is_valid(w.mechanism); },
        +[](const WeaponDef& w) { return !(w.throwing && w.throwing->terrain_adhesion) || terrain_adhesion_ok(w); },
        +[](const WeaponDef& w) { return !w.launcher || w.launcher->is_valid(w); },
        +[](const WeaponDef& w) {
            // This runs one way: Detonate needs a remotely activated charge, but a remote charge
            // without the action is not refused by this rule.
            return !either_action(w, A::Detonate) ||
                   (w.surface_charge && std::holds_alternative<RemoteActivation>(w.surface_charge->activation));
        },
        +[](const WeaponDef& w) { return !w.surface_charge || w.surface_charge->is_valid(w); },
        +[](const WeaponDef& w) { return !w.mine || w.mine->is_valid(w); },
        +[](const WeaponDef& w) { return !w.emplacement || w.emplacement->is_valid(w); },
        +[](const WeaponDef& w) {
            return !w.ballistics ||
                   (is_firearm(w.mechanism) && w.ballistics->is_valid(w.range, w.mechanism == M::Ballistic));
        },
        +[](const WeaponDef& w) { return !w.aim || w.aim->is_valid(); },
        +[](const WeaponDef& w) { return use_pose_ok(w); },
    };
    // Entry n is the message of rule n, so a rule that is added, moved or removed needs the same
    // change here.
    static constexpr std::string_view kMessages[] = {
        "weapon definition exceeds mechanism bounds",
        "utility requires one non-damaging treatment, repair, supply, recon, passive shield or jetpack definition",
        "smoke requires a bounded non-damaging projectile definition",
        "ballistic weapons require bounded flight and muzzle geometry",
        "firearm geometry or sway exceeds bounds",
        "magazine reload requires bounded non-incremental firearm",
        "secondary excavation requires bounded melee charge semantics",
        "block-line placement requires the building mechanism",
        "block stencil requires paired building use and bounded connected cells",
        "hit region damage requires bounded ray weapon parameters",
        "reserve ammunition requires a bounded magazine weapon",
        "weapon handling requires bounded hitscan parameters",
        "interruptible reload requires a magazine weapon",
        "projectile definition requires bounded motion parameters",
        "blast cover requires a positive finite ordinary projectile depth",
        "held throwing requires bounded projectile launch parameters",
        "terrain adhesion requires finite timed hand-grenade stock",
        "launcher requires a bounded magazine projectile with ordinary fire",
        "detonate requires a remote surface charge",
        "surface charge requires finite non-reloading projectile stock and ordinary fire",
        "mine requires finite non-reloading projectile stock and ordinary fire",
        "emplacement requires finite non-damaging projectile stock and ordinary fire",
        "hitscan modifiers exceed mechanism bounds",
        "weapon aim pose exceeds presentation bounds",
        "weapon use pose exceeds presentation bounds",
    };
    // Counts the messages alone; the list of rules must be kept at the same length, because its
    // position is used as the index.
    static_assert(std::size(kMessages) == 25);
    std::size_t at = 0;
    for (auto rule : steps) {
        // If the third rule fails, at is 2 and the smoke message is returned; later rules are not
        // run.
        if (!rule(w)) return refuse(kMessages[at]);
        ++at;
    }
    return core::ok_unit;
}

core::Status<> validate_definition(const Definition& d) {
    const std::string& id = definition_id(d);
    const std::string& label = definition_label(d);
    // Identity is settled before the kind is looked at. The role must satisfy the same ID rule,
    // and the three failures share one message.
    if (!is_valid_content_id(id) || !is_valid_content_id(definition_role(d)) || !is_valid_label(label)) {
        return refuse("invalid definition ID or label");
    }
    return std::visit(
        [](const auto& p) -> core::Status<> {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, ControlPointDef>) {
                return check(p.is_valid(), "invalid control-point geometry or links");
            } else if constexpr (std::is_same_v<P, MapSupplyDef>) {
                return check(p.is_valid(), "invalid authored map supply");
            } else if constexpr (std::is_same_v<P, ResourceBankDef>) {
                return check(p.is_valid(), "invalid resource bank definition");
            } else if constexpr (std::is_same_v<P, DamageableTargetDef>) {
                return check(p.is_valid(), "invalid authored damageable target");
            } else if constexpr (std::is_same_v<P, Box<EnvironmentDef>>) {
                return validate_environment(*p);
            } else if constexpr (std::is_same_v<P, Box<WeaponDef>>) {
                return validate_weapon(*p);
            } else if constexpr (std::is_same_v<P, LoadoutDef>) {
                // The result is passed on as it is, so no message is chosen here, unlike the kinds
                // that go through check.
                return p.is_valid();
            } else if constexpr (std::is_same_v<P, MovementDef>) {
                return check(p.motion.is_valid(), "movement definition exceeds mechanism bounds");
            } else if constexpr (std::is_same_v<P, HumanoidDef>) {
                return check(p.is_valid(), "humanoid hitboxes exceed mechanism bounds");
            } else if constexpr (std::is_same_v<P, Navigation>) {
                return check(p.is_valid(), "navigation definition exceeds mechanism bounds");
            } else {
                // Kinds without a branch pass on identity alone. A new alternative in the variant
                // would also land here without a compile error, so give it a branch if it has
                // bounds.
                return core::ok_unit;  // team, terrain, damage policy, named
            }
        },
        d);
}

}  // namespace tovek::defs
