/*
 * Declares two readers for each payload kind of a Definition, both filling the same record type
 * but from different sources. The content readers take members already held in memory after the
 * tag was removed; the after_tag readers go on from the cursor, straight from the text. The kind
 * table in definition_json.cpp names both readers of a kind side by side and hands them the record
 * it has just made, so out refers to the definition's own alternative or the record in its box. A
 * new kind needs both declarations, both bodies and a row in that table.
 */
#pragma once
// The readers of the definition payloads: each reads its record from what
// is left of a buffered definition once its "kind" tag is taken out.

#include "defs/body.hpp"
#include "defs/definition.hpp"
#include "defs/map_objects.hpp"
#include "platform/json/kit/record.hpp"

namespace tovek::defs {

// Each pair has to accept the same keys, or a definition would read differently depending on where
// its tag stands. The control point pair keeps to this by passing one description, kControlPoint,
// from both bodies.
json::JsonStatus read_control_point_def_content(const json::BufferedRest& rest, ControlPointDef& out);
json::JsonStatus read_map_supply_def_content(const json::BufferedRest& rest, MapSupplyDef& out);
json::JsonStatus read_resource_bank_def_content(const json::BufferedRest& rest, ResourceBankDef& out);
json::JsonStatus read_damageable_target_def_content(const json::BufferedRest& rest, DamageableTargetDef& out);
json::JsonStatus read_weapon_def_content(const json::BufferedRest& rest, WeaponDef& out);
json::JsonStatus read_environment_def_content(const json::BufferedRest& rest, EnvironmentDef& out);
json::JsonStatus read_team_def_content(const json::BufferedRest& rest, TeamDef& out);
json::JsonStatus read_loadout_def_content(const json::BufferedRest& rest, LoadoutDef& out);
json::JsonStatus read_movement_def_content(const json::BufferedRest& rest, MovementDef& out);
json::JsonStatus read_terrain_def_content(const json::BufferedRest& rest, TerrainDef& out);
json::JsonStatus read_humanoid_def_content(const json::BufferedRest& rest, HumanoidDef& out);
json::JsonStatus read_navigation_content(const json::BufferedRest& rest, Navigation& out);
json::JsonStatus read_damage_policy_content(const json::BufferedRest& rest, DamagePolicy& out);
json::JsonStatus read_definition_named_content(const json::BufferedRest& rest, NamedDef& out);


// The same payloads read straight from the text of a definition whose "kind"
// came first, up to its closing brace.
json::JsonStatus read_movement_def_after_tag(json::Cursor& c, MovementDef& out, std::string_view tag);
// A definition written as {"kind":"terrain", ...} can come here, while one with "kind" after other
// members goes to read_terrain_def_content.
json::JsonStatus read_terrain_def_after_tag(json::Cursor& c, TerrainDef& out, std::string_view tag);
json::JsonStatus read_damage_policy_after_tag(json::Cursor& c, DamagePolicy& out, std::string_view tag);
json::JsonStatus read_team_def_after_tag(json::Cursor& c, TeamDef& out, std::string_view tag);
json::JsonStatus read_humanoid_def_after_tag(json::Cursor& c, HumanoidDef& out, std::string_view tag);
json::JsonStatus read_navigation_after_tag(json::Cursor& c, Navigation& out, std::string_view tag);
json::JsonStatus read_definition_named_after_tag(json::Cursor& c, NamedDef& out, std::string_view tag);
json::JsonStatus read_loadout_def_after_tag(json::Cursor& c, LoadoutDef& out, std::string_view tag);
json::JsonStatus read_control_point_def_after_tag(json::Cursor& c, ControlPointDef& out, std::string_view tag);
json::JsonStatus read_map_supply_def_after_tag(json::Cursor& c, MapSupplyDef& out, std::string_view tag);
json::JsonStatus read_resource_bank_def_after_tag(json::Cursor& c, ResourceBankDef& out, std::string_view tag);
json::JsonStatus read_damageable_target_def_after_tag(json::Cursor& c, DamageableTargetDef& out, std::string_view tag);
json::JsonStatus read_weapon_def_after_tag(json::Cursor& c, WeaponDef& out, std::string_view tag);
json::JsonStatus read_environment_def_after_tag(json::Cursor& c, EnvironmentDef& out, std::string_view tag);

}  // namespace tovek::defs
