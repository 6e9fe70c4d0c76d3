/*
 * Defines the optional parts of a weapon as plain value records, each with defaulted comparison
 * and a canonical writer. Larger records hold smaller ones by value, so copying a record copies
 * all it contains. Many offer is_valid, which only reports and cannot change the record; some
 * versions take the owning weapon or its mechanism because the answer depends on more than the
 * record itself. Building or filling a record runs no check, so a caller has to ask.
 */
#pragma once
// What a weapon releases or leaves in the world, and the utilities a player
// carries: bodies, throwing, launched grenades, surface charges, mines,
// emplacements, smoke, treatment, repair, supplies, shields, recon stations
// and the jetpack.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "defs/body.hpp"
#include "defs/values.hpp"
#include "defs/weapon_combat.hpp"
#include "defs/weapon_view.hpp"

namespace tovek::defs {

// Declared ahead because weapon.hpp includes this header and including it back would be circular.
// The fixed underlying type makes the enum complete, so it can be passed by value.
enum class WeaponMechanism : std::uint8_t;
// Stays incomplete in this header: references to it are fine, but code that reads its members must
// include weapon.hpp.
struct WeaponDef;

// Twelve float fields, in their written order.
struct ProjectileMotion {
    // The written order comes from the table in the source file, not from this list, so a new
    // member needs a row there too.
    float radius = 0;
    float gravity = 0;
    float terminal_speed = 0;
    float restitution = 0;
    float friction = 0;
    float rest_speed = 0;
    float upward_speed = 0;
    float velocity_inheritance = 0;
    float water_drag = 0;
    float water_buoyancy = 0;
    float air_drag = 0;
    float air_shelter = 0;
    bool is_valid() const noexcept;
    // Valid, and neither thrown upward nor carrying its thrower's velocity:
    // the motion of things set down in place.
    bool is_placed() const noexcept;
    // Exact float comparison: 0 and -0 are equal, and a record holding a NaN is not equal even to
    // itself.
    friend bool operator==(const ProjectileMotion&, const ProjectileMotion&) = default;
};

// Held as an optional, so its presence is information in itself: one with an empty model name
// still differs from none.
struct TerrainAdhesionDef {
    std::string attached_model;
    friend bool operator==(const TerrainAdhesionDef&, const TerrainAdhesionDef&) = default;
};

struct ThrowingDef {
    // Sixteen bits, so at most 65535 ticks; a larger count would wrap when converted to this type.
    std::uint16_t fuse_ticks = 0;
    std::uint16_t charge_ticks = 0;
    float minimum_speed = 0;
    float maximum_speed = 0;
    std::optional<TerrainAdhesionDef> terrain_adhesion;
    // Takes the mechanism of the weapon that owns this record, which the record does not store.
    bool is_valid(WeaponMechanism mechanism) const noexcept;
    friend bool operator==(const ThrowingDef&, const ThrowingDef&) = default;
};

// Fuse has value 0 and is also what a default launcher uses.
enum class LauncherTrigger : std::uint8_t { Fuse, ContactOrFuse };
std::string_view name(LauncherTrigger v) noexcept;

struct LauncherDef {
    float speed = 0;
    std::uint16_t fuse_ticks = 0;
    LauncherTrigger trigger = LauncherTrigger::Fuse;
    // The braces matter: a std::array of floats without them would start with indeterminate
    // values.
    Vector muzzle{};
    Vector aimed_muzzle{};
    std::string projectile_model;
    // Needs the owning weapon, so call it once that weapon's other fields have been filled in.
    bool is_valid(const WeaponDef& weapon) const noexcept;
    friend bool operator==(const LauncherDef&, const LauncherDef&) = default;
};

struct TimedActivation {
    std::uint16_t fuse_ticks = 0;
    friend bool operator==(const TimedActivation&, const TimedActivation&) = default;
};
struct RemoteActivation {
    std::uint16_t arming_ticks = 0;
    // Wider than the arming time, so a lifetime can go beyond 65535 ticks.
    std::uint32_t lifetime_ticks = 0;
    friend bool operator==(const RemoteActivation&, const RemoteActivation&) = default;
};
// Tagged by "kind": "timed" or "remote", in this variant order.
using SurfaceChargeActivation = std::variant<TimedActivation, RemoteActivation>;

struct SurfaceChargeDef {
    float reach = 0;
    // Starts as a TimedActivation with a fuse of 0, because a variant default-constructs its first
    // alternative. Swapping the alternatives would change that default.
    SurfaceChargeActivation activation;
    std::uint8_t terrain_radius = 0;
    std::uint8_t terrain_damage = 0;
    std::uint16_t terrain_recovery_ticks = 0;
    std::string projectile_model;
    bool is_valid(const WeaponDef& weapon) const noexcept;
    friend bool operator==(const SurfaceChargeDef&, const SurfaceChargeDef&) = default;
};

// The names are given by the switch in the source file, so an enumerator added here needs a case
// there.
enum class MineTrigger : std::uint8_t { Enemies, Any };
std::string_view name(MineTrigger v) noexcept;

struct MineDef {
    float reach = 0;
    float pressure_height = 0;
    std::uint16_t arming_ticks = 0;
    std::uint16_t hit_points = 0;
    // Absent and 0 are different states, and comparison keeps them apart.
    std::optional<std::uint32_t> lifetime_ticks;
    MineTrigger trigger = MineTrigger::Enemies;
    std::uint8_t terrain_radius = 0;
    std::uint8_t terrain_damage = 0;
    std::uint16_t terrain_recovery_ticks = 0;
    std::string placed_model;
    bool is_valid(const WeaponDef& weapon) const noexcept;
    friend bool operator==(const MineDef&, const MineDef&) = default;
};

// Large and held by value with two strings and a shot, so pass it by reference where no copy is
// wanted.
struct EmplacementDef {
    float reach = 0;
    std::uint16_t arming_ticks = 0;
    std::uint16_t hit_points = 0;
    std::optional<std::uint32_t> lifetime_ticks;
    std::uint16_t rounds = 0;
    std::uint16_t shot_interval_ticks = 0;
    float turn_rate = 0;
    float pitch_limit = 0;
    float aim_tolerance = 0;
    float detection_range = 0;
    float sight_angle = 0;
    // The gun's offset and the muzzle are two separate vectors, both zero until set.
    Vector gun_offset{};
    Vector muzzle{};
    std::string placed_model;
    std::string gun_model;
    BallisticShotDef shot;
    bool is_valid(const WeaponDef& weapon) const noexcept;
    friend bool operator==(const EmplacementDef&, const EmplacementDef&) = default;
};

struct SmokeInhalationDef {
    float damage_per_second = 0;
    friend bool operator==(const SmokeInhalationDef&, const SmokeInhalationDef&) = default;
};

// The three times are floating-point seconds and must not be mixed with tick counts from the other
// records.
struct SmokeDef {
    float radius = 0;
    float growth_seconds = 0;    // plain seconds
    float lifetime_seconds = 0;  // plain seconds
    float fade_seconds = 0;      // plain seconds
    float extinction = 0;
    float wind_response = 0;
    float wind_dissipation = 0;
    // Starts as 0, 0, 0, which is black.
    Colour color{};
    std::optional<SmokeInhalationDef> inhalation;
    // Takes the owning weapon's mechanism and damage as two values, so the smoke can be checked
    // without a complete WeaponDef.
    bool is_valid(WeaponMechanism mechanism, std::uint16_t weapon_damage) const noexcept;
    friend bool operator==(const SmokeDef&, const SmokeDef&) = default;
};

struct TreatmentDef {
    // Eight bits: at most 255, where a repair's health can reach 65535.
    std::uint8_t health = 0;
    bool cancel_on_damage = false;
    friend bool operator==(const TreatmentDef&, const TreatmentDef&) = default;
};

struct RepairDef {
    std::uint16_t health = 0;
    std::uint8_t block_cost = 0;
    friend bool operator==(const RepairDef&, const RepairDef&) = default;
};

struct MedicalSupplyDef {
    float reach = 0;
    float use_radius = 0;
    std::uint8_t health = 0;
    std::uint16_t uses = 0;
    std::uint16_t hit_points = 0;
    std::uint16_t use_interval_ticks = 0;
    std::optional<std::uint32_t> lifetime_ticks;
    std::string placed_model;
    // Default motion is all zeros; the value has to be filled in like any other field.
    ProjectileMotion motion;
    bool is_valid() const noexcept;
    friend bool operator==(const MedicalSupplyDef&, const MedicalSupplyDef&) = default;
};

// A wrapper round one box, which gives the shield its own type, check and writer.
struct ShieldDef {
    HitBox bounds;
    bool is_valid() const noexcept;
    friend bool operator==(const ShieldDef&, const ShieldDef&) = default;
};

struct ReconStationDef {
    float reach = 0;
    float scan_radius = 0;
    std::uint16_t hit_points = 0;
    // The three tick counts are 32-bit and none is optional, so a station has no way to state a
    // missing lifetime other than by a number.
    std::uint32_t scan_interval_ticks = 0;
    std::uint32_t lifetime_ticks = 0;
    std::uint32_t report_lifetime_ticks = 0;
    std::string placed_model;
    ProjectileMotion motion;
    bool is_valid() const noexcept;
    friend bool operator==(const ReconStationDef&, const ReconStationDef&) = default;
};

struct JetpackDef {
    // A free text, not a WeaponAction, so the enum's name table does not limit it.
    std::string action;
    float acceleration = 0;
    float max_rise_speed = 0;
    std::uint32_t fuel_ticks = 0;
    std::uint32_t ignition_ticks = 0;
    std::uint32_t recharge_delay_ticks = 0;
    std::uint32_t recharge_ticks = 0;
    // Default-constructed, whereas a weapon's own held pose starts from default_held_pose().
    HeldDef mount;
    bool is_valid() const noexcept;
    friend bool operator==(const JetpackDef&, const JetpackDef&) = default;
};

// Canonical writers.
void write(json::Writer& w, const ProjectileMotion& r);
void write(json::Writer& w, const TerrainAdhesionDef& r);
void write(json::Writer& w, const ThrowingDef& r);
void write(json::Writer& w, const LauncherDef& r);
// The type is an alias of std::variant, yet an unqualified call still finds this overload, because
// argument lookup also covers the namespace of the variant's alternatives. A bare TimedActivation
// or RemoteActivation converts to the variant and so is written with its tag too.
void write(json::Writer& w, const SurfaceChargeActivation& r);
void write(json::Writer& w, const SurfaceChargeDef& r);
void write(json::Writer& w, const MineDef& r);
void write(json::Writer& w, const EmplacementDef& r);
void write(json::Writer& w, const SmokeInhalationDef& r);
void write(json::Writer& w, const SmokeDef& r);
void write(json::Writer& w, const TreatmentDef& r);
void write(json::Writer& w, const RepairDef& r);
void write(json::Writer& w, const MedicalSupplyDef& r);
void write(json::Writer& w, const ShieldDef& r);
void write(json::Writer& w, const ReconStationDef& r);
void write(json::Writer& w, const JetpackDef& r);

}  // namespace tovek::defs
