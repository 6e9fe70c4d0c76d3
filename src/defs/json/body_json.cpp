// Readers of the body and match-rule definitions: movement, terrain, damage
// policy, team, humanoid hit boxes, and the named definition.

#include "defs/json/definition_content.hpp"
#include "defs/json/record_tables.hpp"
#include "defs/json/value_forms.hpp"

namespace tovek::defs {
namespace {

using namespace tables;

using jsonform::Pair2;
using jsonform::Vector3;

// The member pointer is a template argument, so the compiler rejects a row naming a member that is
// not a float of Movement. The key is separate text and nothing ties it to the member's name: two
// rows with their pointers swapped would still compile and fill the wrong members.
template <float Movement::*M>
constexpr FieldDesc f32(std::string_view key, Presence p = Presence::Required) {
    return field<M, form::F32>(key, p);
}

// Two rows, fall_damage_exponent and wade_speed_scale, ask for Presence::Default; the other 22
// take the Presence::Required that f32 supplies. The rows pair a key with its member and form and
// state no value ranges.
constexpr FieldDesc kMovementFields[] = {
    f32<&Movement::walk_speed>("walk_speed"),
    f32<&Movement::crouch_speed>("crouch_speed"),
    f32<&Movement::sprint_speed>("sprint_speed"),
    f32<&Movement::step_height>("step_height"),
    f32<&Movement::step_smoothing>("step_smoothing"),
    f32<&Movement::ground_acceleration>("ground_acceleration"),
    f32<&Movement::ground_braking>("ground_braking"),
    f32<&Movement::air_acceleration>("air_acceleration"),
    f32<&Movement::gravity>("gravity"),
    f32<&Movement::jump_speed>("jump_speed"),
    f32<&Movement::terminal_speed>("terminal_speed"),
    f32<&Movement::safe_fall_speed>("safe_fall_speed"),
    f32<&Movement::fall_damage_scale>("fall_damage_scale"),
    f32<&Movement::fall_damage_exponent>("fall_damage_exponent", Presence::Default),
    f32<&Movement::wade_speed_scale>("wade_speed_scale", Presence::Default),
    f32<&Movement::water_fall_drag>("water_fall_drag"),
    f32<&Movement::swim_speed>("swim_speed"),
    f32<&Movement::swim_acceleration>("swim_acceleration"),
    f32<&Movement::water_buoyancy>("water_buoyancy"),
    f32<&Movement::air_seconds>("air_seconds"),
    f32<&Movement::air_recovery>("air_recovery"),
    f32<&Movement::drowning_damage>("drowning_damage"),
    f32<&Movement::air_drag>("air_drag"),
    f32<&Movement::air_shelter>("air_shelter"),
};
// The inner braces hold the record's name, a second text that is empty here, and the rows.
// RecordOf's type argument has to be the struct the rows' member pointers belong to.
constexpr RecordOf<Movement> kMovement{{"Movement", {}, kMovementFields}};

// The motion row nests the whole kMovement record under one key, so the speeds are not read beside
// id and label. kMovement has to be declared above because its address is a template argument
// here.
constexpr FieldDesc kMovementDefFields[] = {
    field<&MovementDef::id, form::Str>("id"),
    field<&MovementDef::label, form::Str>("label"),
    field<&MovementDef::motion, form::Rec<&kMovement>>("motion"),
};
constexpr RecordOf<MovementDef> kMovementDef{{"MovementDef", {}, kMovementDefFields}};

constexpr FieldDesc kTerrainFields[] = {
    field<&TerrainDef::id, form::Str>("id"),
    field<&TerrainDef::label, form::Str>("label"),
    field<&TerrainDef::collapse_unsupported, form::Bool>("collapse_unsupported"),
};
constexpr RecordOf<TerrainDef> kTerrain{{"TerrainDef", {}, kTerrainFields}};

// teammate_damage and self_damage are separate rows, so a policy can allow one without the other.
constexpr FieldDesc kDamagePolicyFields[] = {
    field<&DamagePolicy::id, form::Str>("id"),
    field<&DamagePolicy::label, form::Str>("label"),
    field<&DamagePolicy::teammate_damage, form::Bool>("teammate_damage"),
    field<&DamagePolicy::self_damage, form::Bool>("self_damage"),
};
constexpr RecordOf<DamagePolicy> kDamagePolicy{{"DamagePolicy", {}, kDamagePolicyFields}};

constexpr FieldDesc kTeamFields[] = {
    field<&TeamDef::id, form::Str>("id"),
    field<&TeamDef::label, form::Str>("label"),
    field<&TeamDef::color, jsonform::Colour3>("color"),
};
constexpr RecordOf<TeamDef> kTeam{{"TeamDef", {}, kTeamFields}};

using jsonform::HitBoxForm;
using HitBoxPairForm = form::Fixed<HitBoxForm, 2>;

// The head is a single hit box, while torso, arms and legs each go through form::Fixed with a
// count of 2. Changing how many boxes one of these parts has means changing the member's type and
// its form together.
constexpr FieldDesc kHumanoidFields[] = {
    field<&HumanoidDef::id, form::Str>("id"),
    field<&HumanoidDef::label, form::Str>("label"),
    field<&HumanoidDef::head, HitBoxForm>("head"),
    field<&HumanoidDef::torso, HitBoxPairForm>("torso"),
    field<&HumanoidDef::arms, HitBoxPairForm>("arms"),
    field<&HumanoidDef::legs, HitBoxPairForm>("legs"),
    field<&HumanoidDef::foot_height, Pair2>("foot_height"),
};
constexpr RecordOf<HumanoidDef> kHumanoid{{"HumanoidDef", {}, kHumanoidFields}};

using VisibilityForm = jsonform::NamedEnum<EnemyVisibility, 3>;
// hold_ticks and fade_ticks use a 16-bit form, so neither can exceed 65535, whereas range and
// sight_angle are floats. The three enemy rows share one VisibilityForm, so they accept the same
// names.
constexpr FieldDesc kNavigationFields[] = {
    field<&Navigation::id, form::Str>("id"),
    field<&Navigation::label, form::Str>("label"),
    field<&Navigation::share_with_team, form::Bool>("share_with_team"),
    field<&Navigation::range, form::F32>("range"),
    field<&Navigation::sight_angle, form::F32>("sight_angle"),
    field<&Navigation::hold_ticks, form::U16>("hold_ticks"),
    field<&Navigation::fade_ticks, form::U16>("fade_ticks"),
    field<&Navigation::enemy_players, VisibilityForm>("enemy_players"),
    field<&Navigation::enemy_anchors, VisibilityForm>("enemy_anchors"),
    field<&Navigation::enemy_markers, VisibilityForm>("enemy_markers"),
    field<&Navigation::anchor_label, form::Str>("anchor_label"),
    field<&Navigation::marker_label, form::Str>("marker_label"),
};
// The one record in these tables that passes kCountHeld. Rewriting this line after the pattern of
// its neighbours would drop that setting.
constexpr RecordOf<Navigation> kNavigation{{"Navigation", {}, kNavigationFields, kCountHeld}};

constexpr FieldDesc kNamedFields[] = {
    field<&NamedDef::system, form::Str>("system"),
    field<&NamedDef::id, form::Str>("id"),
    field<&NamedDef::label, form::Str>("label"),
};
// The name is "Named" with "Definition" as the second text, unlike the other records here, which
// are named after their struct and leave the second text empty.
constexpr RecordOf<NamedDef> kNamed{{"Named", "Definition", kNamedFields}};

}  // namespace

// Reads from input that has already been buffered. It uses the same table as the after-tag reader
// below, so both routes know the same keys; the pairs that follow keep this rule.
json::JsonStatus read_movement_def_content(const json::BufferedRest& rest, MovementDef& out) {
    return json::read_record(rest, kMovementDef, &out);
}
// Reads on from a live cursor once the tag has been read, and hands the tag text on to
// read_record_rest. The status is returned unchanged, so the caller has to check it before using
// `out`.
json::JsonStatus read_movement_def_after_tag(json::Cursor& c, MovementDef& out, std::string_view tag) {
    return json::read_record_rest(c, kMovementDef, &out, tag);
}
json::JsonStatus read_terrain_def_content(const json::BufferedRest& rest, TerrainDef& out) {
    return json::read_record(rest, kTerrain, &out);
}
json::JsonStatus read_terrain_def_after_tag(json::Cursor& c, TerrainDef& out, std::string_view tag) {
    return json::read_record_rest(c, kTerrain, &out, tag);
}
json::JsonStatus read_damage_policy_content(const json::BufferedRest& rest, DamagePolicy& out) {
    return json::read_record(rest, kDamagePolicy, &out);
}
json::JsonStatus read_damage_policy_after_tag(json::Cursor& c, DamagePolicy& out, std::string_view tag) {
    return json::read_record_rest(c, kDamagePolicy, &out, tag);
}
json::JsonStatus read_team_def_content(const json::BufferedRest& rest, TeamDef& out) {
    return json::read_record(rest, kTeam, &out);
}
json::JsonStatus read_team_def_after_tag(json::Cursor& c, TeamDef& out, std::string_view tag) {
    return json::read_record_rest(c, kTeam, &out, tag);
}
json::JsonStatus read_humanoid_def_content(const json::BufferedRest& rest, HumanoidDef& out) {
    return json::read_record(rest, kHumanoid, &out);
}
json::JsonStatus read_humanoid_def_after_tag(json::Cursor& c, HumanoidDef& out, std::string_view tag) {
    return json::read_record_rest(c, kHumanoid, &out, tag);
}
// Both navigation readers get kCountHeld from the table, not from an argument, so the setting goes
// along on either route.
json::JsonStatus read_navigation_content(const json::BufferedRest& rest, Navigation& out) {
    return json::read_record(rest, kNavigation, &out);
}
json::JsonStatus read_navigation_after_tag(json::Cursor& c, Navigation& out, std::string_view tag) {
    return json::read_record_rest(c, kNavigation, &out, tag);
}
// The system name is stored as the text the document gives; it is not compared with a list of
// known systems here.
json::JsonStatus read_definition_named_content(const json::BufferedRest& rest, NamedDef& out) {
    return json::read_record(rest, kNamed, &out);
}
json::JsonStatus read_definition_named_after_tag(json::Cursor& c, NamedDef& out, std::string_view tag) {
    return json::read_record_rest(c, kNamed, &out, tag);
}

}  // namespace tovek::defs
