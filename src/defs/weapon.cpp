/*
 * Ties the weapon enums to their text names and lists a weapon's fields in written order. Each
 * enum has one name table, indexed by the enumerator's value; turning a value into text goes
 * through name_of, and for mechanisms and classes a linear search of the same table turns text
 * back into a value. The field list takes its values straight from the record and checks none of
 * them.
 */
#include "defs/weapon.hpp"

#include <array>

#include "defs/canonical.hpp"

namespace tovek::defs {
namespace {

// Position is meaning: entry 2, "melee", stands for WeaponMechanism::Melee, whose value is 2. A
// new enumerator needs its name at the same place, and the array size changed with it.
constexpr std::array<std::string_view, 6> kMechanismNames{"hitscan", "ballistic", "melee",
                                                          "build",   "projectile", "utility"};
constexpr std::array<std::string_view, 4> kSlotNames{"shared", "primary", "sidearm", "throwable"};
// Eleven names for the eleven actions, in the enum's order, not in alphabetical order.
constexpr std::array<std::string_view, 11> kActionNames{"none",     "fire",     "prime",         "remove",
                                                        "place",    "place_line", "use_ally",    "use_self",
                                                        "place_stencil", "detonate", "repair"};
constexpr std::array<std::string_view, 9> kClassNames{"combat",  "impact", "reloadable", "non_building", "hitscan",
                                                      "firearm", "melee",  "projectile", "jetpack"};

// The index found is cast to the enum, which holds only while enumerators count up from 0 in table
// order. "melee" is at index 2 among the mechanisms but at 6 among the classes, so the table
// passed must belong to E; nothing in the signature ties the two together.
template <class E, std::size_t N>
std::optional<E> match_name(std::string_view text, const std::array<std::string_view, N>& names) noexcept {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

}  // namespace

std::string_view name(WeaponMechanism v) noexcept { return name_of(v, kMechanismNames); }
std::string_view name(LoadoutSlot v) noexcept { return name_of(v, kSlotNames); }
std::string_view name(WeaponAction v) noexcept { return name_of(v, kActionNames); }
std::string_view name(WeaponClass v) noexcept { return name_of(v, kClassNames); }

// The span views a constant with static storage, so a caller may keep it for the life of the
// program.
std::span<const std::string_view> weapon_mechanism_names() noexcept { return kMechanismNames; }
std::span<const std::string_view> weapon_class_names() noexcept { return kClassNames; }

// The enum is named explicitly because it appears only in the return type and cannot be deduced.
std::optional<WeaponMechanism> match_weapon_mechanism_name(std::string_view text) noexcept {
    return match_name<WeaponMechanism>(text, kMechanismNames);
}
std::optional<WeaponClass> match_weapon_class_name(std::string_view text) noexcept {
    return match_name<WeaponClass>(text, kClassNames);
}

// Adds fields to an object that is already open and leaves it open, so there is no end() here,
// unlike the writers of the sub-records. The order of the calls is the written order, and moving
// one changes the output. Every std::optional member goes through unless_absent and every other
// member through field; a member added to WeaponDef must be added here by hand, or two weapons
// that compare unequal could be written alike.
void write_fields(Fields& f, const WeaponDef& r) {
    f.field("id", r.id)
        .field("label", r.label)
        .field("mechanism", r.mechanism)
        .field("damage", r.damage)
        .field("interval", r.interval)
        .field("magazine", r.magazine)
        .unless_absent("reserve", r.reserve)
        .field("reload", r.reload)
        .field("interrupt_reload", r.interrupt_reload)
        .field("pellets", r.pellets)
        .field("range", r.range)
        .field("automatic", r.automatic)
        .field("loadout", r.loadout)
        .field("loadout_selectable", r.loadout_selectable)
        .field("draw_ticks", r.draw_ticks)
        .field("primary", r.primary)
        .field("secondary", r.secondary)
        .unless_absent("stencil", r.stencil)
        .field("colorize", r.colorize)
        .field("sprint_blocks_use", r.sprint_blocks_use)
        .field("view", r.view)
        .field("held", r.held)
        .unless_absent("aim", r.aim)
        .unless_absent("secondary_charge", r.secondary_charge)
        .unless_absent("secondary_excavation_radius", r.secondary_excavation_radius)
        .unless_absent("use_animation", r.use_animation)
        .unless_absent("prime_animation", r.prime_animation)
        .unless_absent("ballistics", r.ballistics)
        .unless_absent("hit_damage", r.hit_damage)
        .unless_absent("handling", r.handling)
        .unless_absent("projectile", r.projectile)
        .unless_absent("throwing", r.throwing)
        .unless_absent("launcher", r.launcher)
        .unless_absent("surface_charge", r.surface_charge)
        .unless_absent("mine", r.mine)
        .unless_absent("emplacement", r.emplacement)
        .unless_absent("smoke", r.smoke)
        .unless_absent("blast_cover", r.blast_cover)
        .unless_absent("firearm", r.firearm)
        .unless_absent("flight", r.flight)
        .unless_absent("magazine_reload", r.magazine_reload)
        .unless_absent("treatment", r.treatment)
        .unless_absent("repair", r.repair)
        .unless_absent("supply", r.supply)
        .unless_absent("shield", r.shield)
        .unless_absent("recon", r.recon)
        .unless_absent("jetpack", r.jetpack);
}

}  // namespace tovek::defs
