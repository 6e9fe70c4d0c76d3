/*
 * Holds a whole weapon as plain data, with the enums that classify it and the functions that move
 * between enumerators and names. The enumerator order is shared with the name tables in the source
 * file, so the two must change together. The sub-records come from the included headers, and some
 * of their validity checks take the complete weapon or its mechanism back as an argument.
 */
#pragma once
// One tool or weapon a player can hold: twenty fields every weapon has and
// twenty-seven optional sub-records carried only where the mechanism needs
// them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "defs/weapon_body.hpp"
#include "defs/weapon_combat.hpp"
#include "defs/weapon_view.hpp"

namespace tovek::defs {

// The underlying type is repeated in the forward declaration in weapon_body.hpp, and the two must
// agree. Values index the name table.
enum class WeaponMechanism : std::uint8_t { Hitscan, Ballistic, Melee, Build, Projectile, Utility };
enum class LoadoutSlot : std::uint8_t { Shared, Primary, Sidearm, Throwable };
enum class WeaponAction : std::uint8_t {
    None, Fire, Prime, Remove, Place, PlaceLine, UseAlly, UseSelf, PlaceStencil, Detonate, Repair,
};
// Hitscan, Melee and Projectile also occur in WeaponMechanism with other values (Hitscan is 0
// there and 4 here), so the two enums must not be cast into each other.
enum class WeaponClass : std::uint8_t {
    Combat, Impact, Reloadable, NonBuilding, Hitscan, Firearm, Melee, Projectile, Jetpack,
};

// Overloaded on the enum type, so the argument alone picks the table.
std::string_view name(WeaponMechanism v) noexcept;
std::string_view name(LoadoutSlot v) noexcept;
std::string_view name(WeaponAction v) noexcept;
std::string_view name(WeaponClass v) noexcept;

// The names in variant order, as the readers list them in their errors.
std::span<const std::string_view> weapon_mechanism_names() noexcept;
std::span<const std::string_view> weapon_class_names() noexcept;

// Whole-text, case-sensitive name matches; nothing for any other text.
std::optional<WeaponMechanism> match_weapon_mechanism_name(std::string_view text) noexcept;
std::optional<WeaponClass> match_weapon_class_name(std::string_view text) noexcept;

// Comparison follows the member list by itself, but write_fields does not: a new member has to be
// added to both.
struct WeaponDef {
    std::string id;
    std::string label;
    WeaponMechanism mechanism = WeaponMechanism::Hitscan;
    std::uint16_t damage = 0;
    std::uint16_t interval = 0;
    std::uint8_t magazine = 0;
    // A reserve of 0 is a present value and differs from an absent one.
    std::optional<std::uint16_t> reserve;  // absent: unlimited
    std::uint16_t reload = 0;
    bool interrupt_reload = false;
    std::uint8_t pellets = 0;
    std::uint16_t range = 0;
    bool automatic = false;
    LoadoutSlot loadout = LoadoutSlot::Shared;
    // The one flag here that starts out true.
    bool loadout_selectable = true;
    std::uint16_t draw_ticks = 0;
    WeaponAction primary = WeaponAction::None;
    WeaponAction secondary = WeaponAction::None;
    std::optional<BuildStencilDef> stencil;
    bool colorize = false;
    bool sprint_blocks_use = false;
    // View and held pose start from functions, so a default weapon carries those poses rather than
    // zeroed ones.
    ViewDef view = default_weapon_view();
    HeldDef held = default_held_pose();
    std::optional<AimDef> aim;
    std::optional<ChargeDef> secondary_charge;
    // Test for presence, not for a non-zero value: a radius of 0 still counts as present.
    std::optional<std::uint8_t> secondary_excavation_radius;
    // Both animations reuse the type of secondary_charge but are independent of it and of each
    // other.
    std::optional<ChargeDef> use_animation;
    std::optional<ChargeDef> prime_animation;
    std::optional<Ballistics> ballistics;
    std::optional<HitDamage> hit_damage;
    std::optional<WeaponHandling> handling;
    std::optional<ProjectileMotion> projectile;
    std::optional<ThrowingDef> throwing;
    std::optional<LauncherDef> launcher;
    std::optional<SurfaceChargeDef> surface_charge;
    std::optional<MineDef> mine;
    std::optional<EmplacementDef> emplacement;
    std::optional<SmokeDef> smoke;
    std::optional<BlastCover> blast_cover;
    std::optional<FirearmDef> firearm;
    std::optional<BulletFlight> flight;
    std::optional<MagazineReload> magazine_reload;
    std::optional<TreatmentDef> treatment;
    std::optional<RepairDef> repair;
    std::optional<MedicalSupplyDef> supply;
    std::optional<ShieldDef> shield;
    std::optional<ReconStationDef> recon;
    std::optional<JetpackDef> jetpack;
    // Two absent sub-records are equal, while an absent one differs from a present one even when
    // that holds only defaults.
    friend bool operator==(const WeaponDef&, const WeaponDef&) = default;
};

// The weapon's fields after the definition's "kind" tag.
void write_fields(Fields& f, const WeaponDef& r);

}  // namespace tovek::defs
