// Readers of the weapon definition and of every record a weapon carries:
// how it is shown and held, how its shots fly, and the placed equipment and
// utilities it may turn into.

#include "defs/json/definition_content.hpp"
#include "defs/json/record_tables.hpp"
#include "defs/json/value_forms.hpp"
#include "defs/json/weapon_names.hpp"
#include "defs/weapon.hpp"

namespace tovek::defs {
namespace {

using namespace tables;

using jsonform::HitBoxForm;
using jsonform::NamedEnum;
using jsonform::Pair2;
using jsonform::Vector3;

using ReticleShapeForm = NamedEnum<ReticleShape, 3>;
using StencilRotationForm = NamedEnum<StencilRotation, 2>;
using LauncherTriggerForm = NamedEnum<LauncherTrigger, 2>;
using MineTriggerForm = NamedEnum<MineTrigger, 2>;
// On buffered content (a weapon in a manifest) these go through the named
// reading steps; on text the name is read in place.
template <class E, std::size_t K, json::JsonStatus (*Content)(json::BufferedRef, E&)>
struct UnitEnumForm {
    using value_type = E;
    // Matches the name against the K names in enum_names, whose index is the value. K must
    // therefore cover the enumerators from zero without gaps, or a later name is not recognised.
    static json::JsonStatus read(json::Cursor& c, E& out) { return NamedEnum<E, K>::read(c, out); }
    // The three Content functions used below end in NamedEnum with their own counts. Those counts
    // must stay equal to the 6, 4 and 11 given here, or a name could be accepted from text and
    // refused from buffered content.
    static json::JsonStatus read(json::BufferedRef v, E& out) { return Content(v, out); }
};
using MechanismForm = UnitEnumForm<WeaponMechanism, 6, &read_weapon_mechanism_enum_content>;
using LoadoutSlotForm = UnitEnumForm<LoadoutSlot, 4, &read_loadout_slot_enum_content>;
using WeaponActionForm = UnitEnumForm<WeaponAction, 11, &read_weapon_action_enum_content>;

// --- view ---------------------------------------------------------------------

constexpr FieldDesc kToolFrameFields[] = {
    TOVEK_KEY(ToolFrame, at, form::F32, kRequired),
    TOVEK_KEY(ToolFrame, offset, Vector3, kRequired),
    TOVEK_KEY(ToolFrame, angles, Vector3, kRequired),
    TOVEK_KEY(ToolFrame, visible, form::Bool, kRequired),
};
// Other tables take this record by address as a template argument, so it must have static storage
// and stand before the tables that use it. The same holds for the nested records below, which is
// why the weapon comes last.
constexpr RecordOf<ToolFrame> kToolFrame{{"ToolFrame", {}, kToolFrameFields}};

// Both keys must be present, and each entry of frames must be a full ToolFrame with its four keys.
// The times in the frames are not compared with ticks or with each other here.
constexpr FieldDesc kChargeFields[] = {
    TOVEK_KEY(ChargeDef, ticks, form::U16, kRequired),
    TOVEK_KEY(ChargeDef, frames, form::List<Rec<&kToolFrame>>, kRequired),
};
// Shared by five keys: fire and reload of a view part, and secondary_charge, use_animation and
// prime_animation of the weapon. A key added here as required becomes required in all five.
constexpr RecordOf<ChargeDef> kCharge{{"ChargeDef", {}, kChargeFields}};

// Only model must be written, so a part with nothing but a model is complete. The two charges are
// optional values and the remaining keys have defaults.
constexpr FieldDesc kViewPartFields[] = {
    TOVEK_KEY(ViewPart, model, form::Str, kRequired),
    TOVEK_KEY(ViewPart, world, form::Bool, kDefault),
    TOVEK_KEY(ViewPart, player_color, form::Bool, kDefault),
    TOVEK_KEY(ViewPart, offset, Vector3, kDefault),
    TOVEK_KEY(ViewPart, angles, Vector3, kDefault),
    TOVEK_KEY(ViewPart, pivot, Vector3, kDefault),
    TOVEK_KEY(ViewPart, fire, OptRec<&kCharge>, kExcused),
    TOVEK_KEY(ViewPart, reload, OptRec<&kCharge>, kExcused),
};
// Used through ViewParts by both the view and its sight, so the parts of a sight accept the same
// keys as those of the view, fire and reload included.
constexpr RecordOf<ViewPart> kViewPart{{"ViewPart", {}, kViewPartFields}};
using ViewParts = form::List<Rec<&kViewPart>>;

// The radius sits in a record of its own, so a scope is written as an object with one key and not
// as a bare number.
constexpr FieldDesc kScopeFields[] = {TOVEK_KEY(ScopeDef, radius, form::F32, kRequired)};
constexpr RecordOf<ScopeDef> kScope{{"ScopeDef", {}, kScopeFields}};

// The colour is four U8 values, so each lies in 0 to 255, as in [255, 128, 0, 255]. The shape is
// read by name from the three names its writer gives. The gap, outline and spread may be left out.
constexpr FieldDesc kReticleFields[] = {
    TOVEK_KEY(ReticleDef, shape, ReticleShapeForm, kRequired),
    TOVEK_KEY(ReticleDef, size, form::F32, kRequired),
    TOVEK_KEY(ReticleDef, thickness, form::F32, kRequired),
    TOVEK_KEY(ReticleDef, gap, form::F32, kDefault),
    TOVEK_KEY(ReticleDef, color, jsonform::Colour4, kRequired),
    TOVEK_KEY(ReticleDef, outline, form::F32, kDefault),
    TOVEK_KEY(ReticleDef, spread, form::Bool, kDefault),
};
// Serves the reticle of the view and the one inside its sight, both as optional records. A change
// to its keys reaches both places.
constexpr RecordOf<ReticleDef> kReticle{{"ReticleDef", {}, kReticleFields}};

// A sight needs only its model. The fov, reticle and scope are independent optional values: the
// table accepts any combination of them, and a choice between reticle and scope is not made here.
constexpr FieldDesc kSightFields[] = {
    TOVEK_KEY(SightDef, model, form::Str, kRequired),
    TOVEK_KEY(SightDef, fov, form::Opt<form::F32>, kExcused),
    TOVEK_KEY(SightDef, reticle, OptRec<&kReticle>, kExcused),
    TOVEK_KEY(SightDef, scope, OptRec<&kScope>, kExcused),
    TOVEK_KEY(SightDef, parts, ViewParts, kDefault),
};
constexpr RecordOf<SightDef> kSight{{"SightDef", {}, kSightFields}};

// The offset, pivot and scale have to be written, while angles, flash_scale and parts fall back to
// what the value holds before reading. That is why this table relies on ViewForm to prepare the
// value first.
constexpr FieldDesc kViewFields[] = {
    TOVEK_KEY(ViewDef, offset, Vector3, kRequired),
    TOVEK_KEY(ViewDef, angles, Vector3, kDefault),
    TOVEK_KEY(ViewDef, pivot, Vector3, kRequired),
    TOVEK_KEY(ViewDef, scale, form::F32, kRequired),
    TOVEK_KEY(ViewDef, flash_scale, form::F32, kDefault),
    TOVEK_KEY(ViewDef, fov, form::Opt<form::F32>, kExcused),
    TOVEK_KEY(ViewDef, parts, ViewParts, kDefault),
    TOVEK_KEY(ViewDef, sight, OptRec<&kSight>, kExcused),
    TOVEK_KEY(ViewDef, reticle, OptRec<&kReticle>, kExcused),
};
// The weapon reaches this record through ViewForm and not through Rec. Using Rec<&kView> there
// would skip the reset, and a view without flash_scale would not be sure to get 1.
constexpr RecordOf<ViewDef> kView{{"ViewDef", {}, kViewFields}};

// A view read afresh: keys left out take the view's own defaults (no
// angles, a flash scale of 1), whatever the value held before.
struct ViewForm {
    using value_type = ViewDef;
    // Builds the value that left-out keys fall back to. The other members keep what ViewDef itself
    // initialises them to; flash_scale is the one set here. A view without that key ends with 1,
    // and a view that writes 0.5 ends with 0.5.
    static ViewDef fresh() {
        ViewDef v;
        v.flash_scale = 1.0f;
        return v;
    }
    static json::JsonStatus read(json::Cursor& c, ViewDef& out) {
        // The reset must come before the read, because afterwards it would wipe the keys just
        // read. It also means that a failed read does not leave the previous view in out.
        out = fresh();
        return json::read_record(c, kView, &out);
    }
    static json::JsonStatus read(json::BufferedRef v, ViewDef& out) {
        // Repeats the reset for buffered content. Without it the same view could come out
        // differently depending on its source.
        out = fresh();
        return json::read_record(v, kView, &out);
    }
};

// All three keys are needed whenever the record is written, in both of its uses: the weapon's held
// key, which may be left out, and the jetpack's mount, which may not.
constexpr FieldDesc kHeldFields[] = {
    TOVEK_KEY(HeldDef, offset, Vector3, kRequired),
    TOVEK_KEY(HeldDef, pivot, Vector3, kRequired),
    TOVEK_KEY(HeldDef, scale, form::F32, kRequired),
};
constexpr RecordOf<HeldDef> kHeld{{"HeldDef", {}, kHeldFields}};

constexpr FieldDesc kAimFields[] = {
    TOVEK_KEY(AimDef, offset, Vector3, kRequired),
    TOVEK_KEY(AimDef, angles, Vector3, kDefault),
    TOVEK_KEY(AimDef, fov_scale, form::F32, kRequired),
    TOVEK_KEY(AimDef, transition_ms, form::U16, kRequired),
    TOVEK_KEY(AimDef, move_speed_scale, form::F32, kRequired),
    TOVEK_KEY(AimDef, auto_step, form::Bool, kRequired),
};
constexpr RecordOf<AimDef> kAim{{"AimDef", {}, kAimFields}};

using StencilCell = form::Fixed<form::I32, 3>;
// Cells are triples of signed 32-bit integers, so a cell such as [-1, 0, 2] is valid. The cells
// key must be present, while the rotation may be left out and is otherwise one of two names.
constexpr FieldDesc kStencilFields[] = {
    TOVEK_KEY(BuildStencilDef, cells, form::List<StencilCell>, kRequired),
    TOVEK_KEY(BuildStencilDef, rotation, StencilRotationForm, kDefault),
};
constexpr RecordOf<BuildStencilDef> kStencil{{"BuildStencilDef", {}, kStencilFields}};

// --- handling and flight ------------------------------------------------------

constexpr FieldDesc kJetpackFields[] = {
    TOVEK_KEY(JetpackDef, action, form::Str, kRequired),
    TOVEK_KEY(JetpackDef, acceleration, form::F32, kRequired),
    TOVEK_KEY(JetpackDef, max_rise_speed, form::F32, kRequired),
    TOVEK_KEY(JetpackDef, fuel_ticks, form::U32, kRequired),
    TOVEK_KEY(JetpackDef, ignition_ticks, form::U32, kRequired),
    TOVEK_KEY(JetpackDef, recharge_delay_ticks, form::U32, kRequired),
    TOVEK_KEY(JetpackDef, recharge_ticks, form::U32, kRequired),
    TOVEK_KEY(JetpackDef, mount, Rec<&kHeld>, kRequired),
};
// The four tick counts are U32, wider than the U16 used for most tick counts of the weapon. The
// action is read as a plain string and is not matched against a list of names here. The mount is a
// complete HeldDef.
constexpr RecordOf<JetpackDef> kJetpack{{"JetpackDef", {}, kJetpackFields}};

// The angle is a list of two numbers, as in [0.5, 0.25], while the recovery is a single number in
// seconds and not in ticks.
constexpr FieldDesc kSwayFields[] = {
    TOVEK_KEY(SwayDef, angle, Pair2, kRequired),
    TOVEK_KEY(SwayDef, exertion_scale, form::F32, kRequired),
    TOVEK_KEY(SwayDef, recovery_seconds, form::F32, kRequired),
    TOVEK_KEY(SwayDef, crouched_scale, form::F32, kRequired),
    TOVEK_KEY(SwayDef, rested_scale, form::F32, kRequired),
};
constexpr RecordOf<SwayDef> kSway{{"SwayDef", {}, kSwayFields}};

constexpr FieldDesc kFirearmFields[] = {
    TOVEK_KEY(FirearmDef, muzzle, Vector3, kRequired),
    TOVEK_KEY(FirearmDef, aimed_muzzle, Vector3, kRequired),
    TOVEK_KEY(FirearmDef, support_depth, form::F32, kRequired),
    TOVEK_KEY(FirearmDef, rested_spread, form::F32, kRequired),
    TOVEK_KEY(FirearmDef, rested_recoil, form::F32, kRequired),
    TOVEK_KEY(FirearmDef, sway, Rec<&kSway>, kRequired),
};
// The sway is a plain Rec, so a firearm without it is refused as a whole. The choice to have none
// is made one level up, by leaving the firearm key out of the weapon.
constexpr RecordOf<FirearmDef> kFirearm{{"FirearmDef", {}, kFirearmFields}};

// Only hip_spread may be left out; the other spreads must be written even when they are equal.
// rewind_ticks is a U8, so its largest value is 255.
constexpr FieldDesc kBallisticsFields[] = {
    TOVEK_KEY(Ballistics, spread, form::F32, kRequired),
    TOVEK_KEY(Ballistics, hip_spread, form::F32, kDefault),
    TOVEK_KEY(Ballistics, moving_spread, form::F32, kRequired),
    TOVEK_KEY(Ballistics, airborne_spread, form::F32, kRequired),
    TOVEK_KEY(Ballistics, aimed_spread, form::F32, kRequired),
    TOVEK_KEY(Ballistics, falloff_start, form::F32, kRequired),
    TOVEK_KEY(Ballistics, minimum_damage, form::F32, kRequired),
    TOVEK_KEY(Ballistics, rewind_ticks, form::U8, kRequired),
};
// Read for the weapon itself and for the shot of an emplacement, both times as an optional record.
// The two uses share the rules but not the values.
constexpr RecordOf<Ballistics> kBallistics{{"Ballistics", {}, kBallisticsFields}};

constexpr FieldDesc kHitDamageFields[] = {
    TOVEK_KEY(HitDamage, head, form::F32, kRequired),
    TOVEK_KEY(HitDamage, arms, form::F32, kRequired),
    TOVEK_KEY(HitDamage, legs, form::F32, kRequired),
    TOVEK_KEY(HitDamage, feet, form::F32, kRequired),
};
// The four regions come together or not at all: a record that gives only head is refused, while
// leaving out hit_damage altogether is accepted by the weapon and by the emplacement's shot.
constexpr RecordOf<HitDamage> kHitDamage{{"HitDamage", {}, kHitDamageFields}};

constexpr FieldDesc kRecoilFields[] = {
    TOVEK_KEY(Recoil, pitch, form::F32, kRequired),
    TOVEK_KEY(Recoil, yaw, form::F32, kRequired),
    TOVEK_KEY(Recoil, retained, form::F32, kRequired),
    TOVEK_KEY(Recoil, recovery_ms, form::U16, kRequired),
    TOVEK_KEY(Recoil, moving_scale, form::F32, kRequired),
    TOVEK_KEY(Recoil, airborne_scale, form::F32, kRequired),
    TOVEK_KEY(Recoil, aimed_scale, form::F32, kRequired),
    TOVEK_KEY(Recoil, crouched_scale, form::F32, kRequired),
};
// Recovery is given in milliseconds here, whereas the delay of the bloom beside it is in ticks.
// Both are U16, so a value in the wrong unit would still be read without an error.
constexpr RecordOf<Recoil> kRecoil{{"Recoil", {}, kRecoilFields}};

// Mixes two time bases: the recovery is a rate per second and the delay a count of ticks.
constexpr FieldDesc kBloomFields[] = {
    TOVEK_KEY(Bloom, per_shot, form::F32, kRequired),
    TOVEK_KEY(Bloom, maximum, form::F32, kRequired),
    TOVEK_KEY(Bloom, recovery_per_second, form::F32, kRequired),
    TOVEK_KEY(Bloom, delay_ticks, form::U16, kRequired),
};
constexpr RecordOf<Bloom> kBloom{{"Bloom", {}, kBloomFields}};

constexpr FieldDesc kHandlingFields[] = {
    TOVEK_KEY(WeaponHandling, recoil, Rec<&kRecoil>, kRequired),
    TOVEK_KEY(WeaponHandling, bloom, Rec<&kBloom>, kRequired),
    TOVEK_KEY(WeaponHandling, crouched_spread, form::F32, kRequired),
};
// Recoil and bloom are both required, so a weapon with handling gives the full set of both. A
// weapon that wants neither leaves out the handling key.
constexpr RecordOf<WeaponHandling> kHandling{{"WeaponHandling", {}, kHandlingFields}};

constexpr FieldDesc kPenetrationFields[] = {
    TOVEK_KEY(BulletPenetration, depth, form::F32, kRequired),
    TOVEK_KEY(BulletPenetration, stop_speed, form::F32, kRequired),
};
// Optional inside a flight, but once written it needs both its depth and its stop speed.
constexpr RecordOf<BulletPenetration> kPenetration{{"BulletPenetration", {}, kPenetrationFields}};

// The drags are treated differently: water_drag must be written, while air_drag may be left out
// and then takes its default.
constexpr FieldDesc kFlightFields[] = {
    TOVEK_KEY(BulletFlight, zero_range, form::F32, kRequired),
    TOVEK_KEY(BulletFlight, speed, form::F32, kRequired),
    TOVEK_KEY(BulletFlight, gravity, form::F32, kRequired),
    TOVEK_KEY(BulletFlight, air_drag, form::F32, kDefault),
    TOVEK_KEY(BulletFlight, water_drag, form::F32, kRequired),
    TOVEK_KEY(BulletFlight, near_pass, form::F32, kRequired),
    TOVEK_KEY(BulletFlight, penetration, OptRec<&kPenetration>, kExcused),
};
// This record and kMagazineReload pass kCountHeld, and the other records in these tables do not.
// Keep the argument when editing the line. The weapon may omit its flight, but the shot of an
// emplacement must have one.
constexpr RecordOf<BulletFlight> kFlight{{"BulletFlight", {}, kFlightFields, kCountHeld}};

constexpr FieldDesc kMagazineReloadFields[] = {
    TOVEK_KEY(MagazineReload, chamber, form::Bool, kRequired),
    TOVEK_KEY(MagazineReload, empty_extra_ticks, form::U16, kRequired),
};
// Both keys are needed once the record is present, so a reload with no extra ticks writes
// empty_extra_ticks as 0 and does not leave the key out.
constexpr RecordOf<MagazineReload> kMagazineReload{{"MagazineReload", {}, kMagazineReloadFields, kCountHeld}};

// A record with one required key: an empty object is refused, and a weapon without such cover
// omits blast_cover itself.
constexpr FieldDesc kBlastCoverFields[] = {TOVEK_KEY(BlastCover, depth, form::F32, kRequired)};
constexpr RecordOf<BlastCover> kBlastCover{{"BlastCover", {}, kBlastCoverFields}};

// --- thrown and launched ------------------------------------------------------

constexpr FieldDesc kMotionFields[] = {
    TOVEK_KEY(ProjectileMotion, radius, form::F32, kRequired),
    TOVEK_KEY(ProjectileMotion, gravity, form::F32, kRequired),
    TOVEK_KEY(ProjectileMotion, terminal_speed, form::F32, kRequired),
    TOVEK_KEY(ProjectileMotion, restitution, form::F32, kRequired),
    TOVEK_KEY(ProjectileMotion, friction, form::F32, kRequired),
    TOVEK_KEY(ProjectileMotion, rest_speed, form::F32, kRequired),
    TOVEK_KEY(ProjectileMotion, upward_speed, form::F32, kRequired),
    TOVEK_KEY(ProjectileMotion, velocity_inheritance, form::F32, kRequired),
    TOVEK_KEY(ProjectileMotion, water_drag, form::F32, kRequired),
    TOVEK_KEY(ProjectileMotion, water_buoyancy, form::F32, kRequired),
    TOVEK_KEY(ProjectileMotion, air_drag, form::F32, kRequired),
    TOVEK_KEY(ProjectileMotion, air_shelter, form::F32, kRequired),
};
// Shared by the weapon's optional projectile and by the motion of recon stations and medical
// supplies, where it is required. None of its twelve keys has a default, so a new required key
// here would have to be added to the data of all three.
constexpr RecordOf<ProjectileMotion> kMotion{{"ProjectileMotion", {}, kMotionFields}};

// The model is the only content of the record and must be written when terrain_adhesion is
// present.
constexpr FieldDesc kAdhesionFields[] = {TOVEK_KEY(TerrainAdhesionDef, attached_model, form::Str, kRequired)};
constexpr RecordOf<TerrainAdhesionDef> kAdhesion{{"TerrainAdhesionDef", {}, kAdhesionFields}};

// The two speeds are read separately and their order is not compared here. The fuse and charge
// times are U16 tick counts, so each is at most 65535.
constexpr FieldDesc kThrowingFields[] = {
    TOVEK_KEY(ThrowingDef, fuse_ticks, form::U16, kRequired),
    TOVEK_KEY(ThrowingDef, charge_ticks, form::U16, kRequired),
    TOVEK_KEY(ThrowingDef, minimum_speed, form::F32, kRequired),
    TOVEK_KEY(ThrowingDef, maximum_speed, form::F32, kRequired),
    TOVEK_KEY(ThrowingDef, terrain_adhesion, OptRec<&kAdhesion>, kExcused),
};
constexpr RecordOf<ThrowingDef> kThrowing{{"ThrowingDef", {}, kThrowingFields}};

// The trigger is one of two names and may be left out. Both muzzle positions are required, so a
// launcher whose muzzle does not move when aimed writes the same three numbers twice.
constexpr FieldDesc kLauncherFields[] = {
    TOVEK_KEY(LauncherDef, speed, form::F32, kRequired),
    TOVEK_KEY(LauncherDef, fuse_ticks, form::U16, kRequired),
    TOVEK_KEY(LauncherDef, trigger, LauncherTriggerForm, kDefault),
    TOVEK_KEY(LauncherDef, muzzle, Vector3, kRequired),
    TOVEK_KEY(LauncherDef, aimed_muzzle, Vector3, kRequired),
    TOVEK_KEY(LauncherDef, projectile_model, form::Str, kRequired),
};
constexpr RecordOf<LauncherDef> kLauncher{{"LauncherDef", {}, kLauncherFields}};

// --- placed equipment and utilities -------------------------------------------

constexpr FieldDesc kTimedFields[] = {TOVEK_KEY(TimedActivation, fuse_ticks, form::U16, kRequired)};
// The second string is filled only for the two activation records and names the type they belong
// to. The other records here leave it empty, since they are not alternatives of a tagged value.
constexpr RecordOf<TimedActivation> kTimed{{"Timed", "SurfaceChargeActivation", kTimedFields}};
// The two counts differ in width: arming_ticks is a U16 and stops at 65535, while lifetime_ticks
// is a U32 and can be far longer.
constexpr FieldDesc kRemoteFields[] = {
    TOVEK_KEY(RemoteActivation, arming_ticks, form::U16, kRequired),
    TOVEK_KEY(RemoteActivation, lifetime_ticks, form::U32, kRequired),
};
constexpr RecordOf<RemoteActivation> kRemote{{"Remote", "SurfaceChargeActivation", kRemoteFields}};
// The number in each entry is the position of the alternative in SurfaceChargeActivation, and it
// must agree with the record beside it: 0 with kTimed, 1 with kRemote. Each entry has two readers,
// the second for content whose tag has already been read, and both must name the same record.
constexpr json::VariantDesc kActivationVariants[] = {
    {"timed", &json::variant_record<SurfaceChargeActivation, 0, &kTimed>,
     &json::variant_record_after_tag<SurfaceChargeActivation, 0, &kTimed>},
    {"remote", &json::variant_record<SurfaceChargeActivation, 1, &kRemote>,
     &json::variant_record_after_tag<SurfaceChargeActivation, 1, &kRemote>},
};
// The kind key selects the record. An object with kind "timed" and fuse_ticks 90 is read by kTimed
// and gives a TimedActivation of 90 ticks, while kind "remote" needs arming_ticks and
// lifetime_ticks instead.
constexpr json::TaggedOf<SurfaceChargeActivation> kActivation{
    {"SurfaceChargeActivation", "kind", kActivationVariants}};

// The activation is required and has no default kind, so a charge always states how it is set off.
// Terrain radius and damage are U8 values, up to 255 each.
constexpr FieldDesc kSurfaceChargeFields[] = {
    TOVEK_KEY(SurfaceChargeDef, reach, form::F32, kRequired),
    TOVEK_KEY(SurfaceChargeDef, activation, form::Tagged<&kActivation>, kRequired),
    TOVEK_KEY(SurfaceChargeDef, terrain_radius, form::U8, kRequired),
    TOVEK_KEY(SurfaceChargeDef, terrain_damage, form::U8, kRequired),
    TOVEK_KEY(SurfaceChargeDef, terrain_recovery_ticks, form::U16, kRequired),
    TOVEK_KEY(SurfaceChargeDef, projectile_model, form::Str, kRequired),
};
constexpr RecordOf<SurfaceChargeDef> kSurfaceCharge{{"SurfaceChargeDef", {}, kSurfaceChargeFields}};

using OptU32 = form::Opt<form::U32>;
using OptU8 = form::Opt<form::U8>;
using OptU16 = form::Opt<form::U16>;

// The lifetime is an optional value, so a mine without one is told apart from a mine with a
// lifetime of 0. Unlike the launcher's trigger, the mine's trigger has to be written.
constexpr FieldDesc kMineFields[] = {
    TOVEK_KEY(MineDef, reach, form::F32, kRequired),
    TOVEK_KEY(MineDef, pressure_height, form::F32, kRequired),
    TOVEK_KEY(MineDef, arming_ticks, form::U16, kRequired),
    TOVEK_KEY(MineDef, hit_points, form::U16, kRequired),
    TOVEK_KEY(MineDef, lifetime_ticks, OptU32, kExcused),
    TOVEK_KEY(MineDef, trigger, MineTriggerForm, kRequired),
    TOVEK_KEY(MineDef, terrain_radius, form::U8, kRequired),
    TOVEK_KEY(MineDef, terrain_damage, form::U8, kRequired),
    TOVEK_KEY(MineDef, terrain_recovery_ticks, form::U16, kRequired),
    TOVEK_KEY(MineDef, placed_model, form::Str, kRequired),
};
constexpr RecordOf<MineDef> kMine{{"MineDef", {}, kMineFields}};

// Repeats part of the weapon's own keys under stricter rules: the flight is required here and
// optional there. Ballistics and hit damage stay optional in both.
constexpr FieldDesc kShotFields[] = {
    TOVEK_KEY(BallisticShotDef, damage, form::U16, kRequired),
    TOVEK_KEY(BallisticShotDef, range, form::U16, kRequired),
    TOVEK_KEY(BallisticShotDef, pellets, form::U8, kRequired),
    TOVEK_KEY(BallisticShotDef, flight, Rec<&kFlight>, kRequired),
    TOVEK_KEY(BallisticShotDef, ballistics, OptRec<&kBallistics>, kExcused),
    TOVEK_KEY(BallisticShotDef, hit_damage, OptRec<&kHitDamage>, kExcused),
    TOVEK_KEY(BallisticShotDef, terrain_damage, form::U8, kRequired),
    TOVEK_KEY(BallisticShotDef, terrain_recovery_ticks, form::U16, kRequired),
};
constexpr RecordOf<BallisticShotDef> kShot{{"BallisticShotDef", {}, kShotFields}};

// The deepest nesting of the weapon: reading goes from the emplacement to its shot, then to the
// flight and its optional penetration. A failure at any of these levels fails the emplacement. The
// lifetime is the only key that may be left out.
constexpr FieldDesc kEmplacementFields[] = {
    TOVEK_KEY(EmplacementDef, reach, form::F32, kRequired),
    TOVEK_KEY(EmplacementDef, arming_ticks, form::U16, kRequired),
    TOVEK_KEY(EmplacementDef, hit_points, form::U16, kRequired),
    TOVEK_KEY(EmplacementDef, lifetime_ticks, OptU32, kExcused),
    TOVEK_KEY(EmplacementDef, rounds, form::U16, kRequired),
    TOVEK_KEY(EmplacementDef, shot_interval_ticks, form::U16, kRequired),
    TOVEK_KEY(EmplacementDef, turn_rate, form::F32, kRequired),
    TOVEK_KEY(EmplacementDef, pitch_limit, form::F32, kRequired),
    TOVEK_KEY(EmplacementDef, aim_tolerance, form::F32, kRequired),
    TOVEK_KEY(EmplacementDef, detection_range, form::F32, kRequired),
    TOVEK_KEY(EmplacementDef, sight_angle, form::F32, kRequired),
    TOVEK_KEY(EmplacementDef, gun_offset, Vector3, kRequired),
    TOVEK_KEY(EmplacementDef, muzzle, Vector3, kRequired),
    TOVEK_KEY(EmplacementDef, placed_model, form::Str, kRequired),
    TOVEK_KEY(EmplacementDef, gun_model, form::Str, kRequired),
    TOVEK_KEY(EmplacementDef, shot, Rec<&kShot>, kRequired),
};
constexpr RecordOf<EmplacementDef> kEmplacement{{"EmplacementDef", {}, kEmplacementFields}};

// Every key is required, the lifetime included, unlike the mine, the emplacement and the medical
// supply, where the lifetime is optional. The three time spans are U32 tick counts.
constexpr FieldDesc kReconFields[] = {
    TOVEK_KEY(ReconStationDef, reach, form::F32, kRequired),
    TOVEK_KEY(ReconStationDef, scan_radius, form::F32, kRequired),
    TOVEK_KEY(ReconStationDef, hit_points, form::U16, kRequired),
    TOVEK_KEY(ReconStationDef, scan_interval_ticks, form::U32, kRequired),
    TOVEK_KEY(ReconStationDef, lifetime_ticks, form::U32, kRequired),
    TOVEK_KEY(ReconStationDef, report_lifetime_ticks, form::U32, kRequired),
    TOVEK_KEY(ReconStationDef, placed_model, form::Str, kRequired),
    TOVEK_KEY(ReconStationDef, motion, Rec<&kMotion>, kRequired),
};
constexpr RecordOf<ReconStationDef> kRecon{{"ReconStationDef", {}, kReconFields}};

// The health given is a U8, so at most 255, while uses and hit_points are U16. Only the lifetime
// may be left out; the motion is a full ProjectileMotion.
constexpr FieldDesc kSupplyFields[] = {
    TOVEK_KEY(MedicalSupplyDef, reach, form::F32, kRequired),
    TOVEK_KEY(MedicalSupplyDef, use_radius, form::F32, kRequired),
    TOVEK_KEY(MedicalSupplyDef, health, form::U8, kRequired),
    TOVEK_KEY(MedicalSupplyDef, uses, form::U16, kRequired),
    TOVEK_KEY(MedicalSupplyDef, hit_points, form::U16, kRequired),
    TOVEK_KEY(MedicalSupplyDef, use_interval_ticks, form::U16, kRequired),
    TOVEK_KEY(MedicalSupplyDef, lifetime_ticks, OptU32, kExcused),
    TOVEK_KEY(MedicalSupplyDef, placed_model, form::Str, kRequired),
    TOVEK_KEY(MedicalSupplyDef, motion, Rec<&kMotion>, kRequired),
};
constexpr RecordOf<MedicalSupplyDef> kSupply{{"MedicalSupplyDef", {}, kSupplyFields}};

// The bounds go through HitBoxForm, which needs both corners but does not compare min with max.
constexpr FieldDesc kShieldFields[] = {TOVEK_KEY(ShieldDef, bounds, HitBoxForm, kRequired)};
constexpr RecordOf<ShieldDef> kShield{{"ShieldDef", {}, kShieldFields}};

// Health is a U8 here and a U16 in the repair record below, so 300 fits a repair but not a
// treatment.
constexpr FieldDesc kTreatmentFields[] = {
    TOVEK_KEY(TreatmentDef, health, form::U8, kRequired),
    TOVEK_KEY(TreatmentDef, cancel_on_damage, form::Bool, kRequired),
};
constexpr RecordOf<TreatmentDef> kTreatment{{"TreatmentDef", {}, kTreatmentFields}};

constexpr FieldDesc kRepairFields[] = {
    TOVEK_KEY(RepairDef, health, form::U16, kRequired),
    TOVEK_KEY(RepairDef, block_cost, form::U8, kRequired),
};
constexpr RecordOf<RepairDef> kRepair{{"RepairDef", {}, kRepairFields}};

// Optional within a smoke; when it is written, the damage rate must be given, and it is per second
// and not per tick.
constexpr FieldDesc kInhalationFields[] = {TOVEK_KEY(SmokeInhalationDef, damage_per_second, form::F32, kRequired)};
constexpr RecordOf<SmokeInhalationDef> kInhalation{{"SmokeInhalationDef", {}, kInhalationFields}};

// The growth, lifetime and fade are in seconds as F32, unlike the tick counts of the placed
// equipment above. The colour has three U8 values where the reticle has four.
constexpr FieldDesc kSmokeFields[] = {
    TOVEK_KEY(SmokeDef, radius, form::F32, kRequired),
    TOVEK_KEY(SmokeDef, growth_seconds, form::F32, kRequired),
    TOVEK_KEY(SmokeDef, lifetime_seconds, form::F32, kRequired),
    TOVEK_KEY(SmokeDef, fade_seconds, form::F32, kRequired),
    TOVEK_KEY(SmokeDef, extinction, form::F32, kRequired),
    TOVEK_KEY(SmokeDef, wind_response, form::F32, kRequired),
    TOVEK_KEY(SmokeDef, wind_dissipation, form::F32, kRequired),
    TOVEK_KEY(SmokeDef, color, jsonform::Colour3, kRequired),
    TOVEK_KEY(SmokeDef, inhalation, OptRec<&kInhalation>, kExcused),
};
constexpr RecordOf<SmokeDef> kSmoke{{"SmokeDef", {}, kSmokeFields}};

// --- the weapon ---------------------------------------------------------------

constexpr FieldDesc kWeaponFields[] = {
    TOVEK_KEY(WeaponDef, id, form::Str, kRequired),
    TOVEK_KEY(WeaponDef, label, form::Str, kRequired),
    TOVEK_KEY(WeaponDef, mechanism, MechanismForm, kRequired),
    TOVEK_KEY(WeaponDef, damage, form::U16, kRequired),
    TOVEK_KEY(WeaponDef, interval, form::U16, kRequired),
    TOVEK_KEY(WeaponDef, magazine, form::U8, kRequired),
    TOVEK_KEY(WeaponDef, reserve, OptU16, kExcused),
    TOVEK_KEY(WeaponDef, reload, form::U16, kRequired),
    TOVEK_KEY(WeaponDef, interrupt_reload, form::Bool, kDefault),
    TOVEK_KEY(WeaponDef, pellets, form::U8, kRequired),
    TOVEK_KEY(WeaponDef, range, form::U16, kRequired),
    TOVEK_KEY(WeaponDef, automatic, form::Bool, kRequired),
    TOVEK_KEY(WeaponDef, loadout, LoadoutSlotForm, kDefault),
    TOVEK_KEY(WeaponDef, loadout_selectable, form::Bool, kDefault),
    TOVEK_KEY(WeaponDef, draw_ticks, form::U16, kDefault),
    TOVEK_KEY(WeaponDef, primary, WeaponActionForm, kDefault),
    TOVEK_KEY(WeaponDef, secondary, WeaponActionForm, kDefault),
    TOVEK_KEY(WeaponDef, stencil, OptRec<&kStencil>, kExcused),
    TOVEK_KEY(WeaponDef, colorize, form::Bool, kDefault),
    TOVEK_KEY(WeaponDef, sprint_blocks_use, form::Bool, kDefault),
    TOVEK_KEY(WeaponDef, view, ViewForm, kDefault),
    TOVEK_KEY(WeaponDef, held, Rec<&kHeld>, kDefault),
    TOVEK_KEY(WeaponDef, aim, OptRec<&kAim>, kExcused),
    TOVEK_KEY(WeaponDef, secondary_charge, OptRec<&kCharge>, kExcused),
    TOVEK_KEY(WeaponDef, secondary_excavation_radius, OptU8, kExcused),
    TOVEK_KEY(WeaponDef, use_animation, OptRec<&kCharge>, kExcused),
    TOVEK_KEY(WeaponDef, prime_animation, OptRec<&kCharge>, kExcused),
    TOVEK_KEY(WeaponDef, ballistics, OptRec<&kBallistics>, kExcused),
    TOVEK_KEY(WeaponDef, hit_damage, OptRec<&kHitDamage>, kExcused),
    TOVEK_KEY(WeaponDef, handling, OptRec<&kHandling>, kExcused),
    TOVEK_KEY(WeaponDef, projectile, OptRec<&kMotion>, kExcused),
    TOVEK_KEY(WeaponDef, throwing, OptRec<&kThrowing>, kExcused),
    TOVEK_KEY(WeaponDef, launcher, OptRec<&kLauncher>, kExcused),
    TOVEK_KEY(WeaponDef, surface_charge, OptRec<&kSurfaceCharge>, kExcused),
    TOVEK_KEY(WeaponDef, mine, OptRec<&kMine>, kExcused),
    TOVEK_KEY(WeaponDef, emplacement, OptRec<&kEmplacement>, kExcused),
    TOVEK_KEY(WeaponDef, smoke, OptRec<&kSmoke>, kExcused),
    TOVEK_KEY(WeaponDef, blast_cover, OptRec<&kBlastCover>, kExcused),
    TOVEK_KEY(WeaponDef, firearm, OptRec<&kFirearm>, kExcused),
    TOVEK_KEY(WeaponDef, flight, OptRec<&kFlight>, kExcused),
    TOVEK_KEY(WeaponDef, magazine_reload, OptRec<&kMagazineReload>, kExcused),
    TOVEK_KEY(WeaponDef, treatment, OptRec<&kTreatment>, kExcused),
    TOVEK_KEY(WeaponDef, repair, OptRec<&kRepair>, kExcused),
    TOVEK_KEY(WeaponDef, supply, OptRec<&kSupply>, kExcused),
    TOVEK_KEY(WeaponDef, shield, OptRec<&kShield>, kExcused),
    TOVEK_KEY(WeaponDef, recon, OptRec<&kRecon>, kExcused),
    TOVEK_KEY(WeaponDef, jetpack, OptRec<&kJetpack>, kExcused),
};
// Stops the build when a key is added or removed without updating the count. It sees only the
// number of entries, so swapping one key for another passes unnoticed.
static_assert(std::size(kWeaponFields) == 47);
// The mechanism does not decide which optional records are allowed: each is read by its own key,
// and the record carries no check across fields. The defaults of left-out keys come from the
// WeaponDef passed in, except for the view, which resets itself.
constexpr RecordOf<WeaponDef> kWeapon{{"WeaponDef", {}, kWeaponFields}};

}  // namespace

// Reads from buffered content, where enum names such as the mechanism go through the Content
// functions. It uses the same kWeapon as the text reader below, so one change to the table reaches
// both.
json::JsonStatus read_weapon_def_content(const json::BufferedRest& rest, WeaponDef& out) {
    return json::read_record(rest, kWeapon, &out);
}
// For text whose tag the caller has already read. The tag is handed on so that the rest of the
// object can be read with it in view.
json::JsonStatus read_weapon_def_after_tag(json::Cursor& c, WeaponDef& out, std::string_view tag) {
    return json::read_record_rest(c, kWeapon, &out, tag);
}

}  // namespace tovek::defs
