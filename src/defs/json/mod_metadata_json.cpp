/*
 * Reads a server mod's metadata, with its features, constraints, assets and map requirements, by
 * field tables that name a member, a value form and a presence for each key. Small records are
 * described first and reached from the larger ones through their form structs, whose read
 * functions are defined further down. The root reader also switches the cursor to another way of
 * counting short arrays while it runs, which matters to the presentation nested in it. The
 * document readers at the end wrap the same forms.
 */
#include "defs/json/mod_metadata_json.hpp"

#include "defs/json/client_metadata_json.hpp"
#include "defs/json/config_schema_json.hpp"
#include "defs/json/presentation_json.hpp"
#include "defs/json/record_tables.hpp"
#include "defs/json/roles_json.hpp"
#include "defs/json/value_forms.hpp"

namespace tovek::defs {
namespace {

using namespace tables;

using AssetKindForm = jsonform::NamedEnum<AssetKind, 2>;
using HookForm = jsonform::NamedEnum<Hook, kHookCount>;
using CheckpointForm = jsonform::NamedEnum<CheckpointMode, 2>;
using Texts = form::List<form::Str>;

// Both bounds are unsigned and required. Reading does not compare them, so min above max still
// gives a Constraint.
constexpr FieldDesc kConstraintFields[] = {
    field<&Constraint::system, form::Str>("system"),
    field<&Constraint::min, form::Usize>("min"),
    field<&Constraint::max, form::Usize>("max"),
};
constexpr RecordOf<Constraint> kConstraint{{"Constraint", {}, kConstraintFields}};

// The kind is read by name through AssetKindForm; bytes is the number stated in the text and is
// not measured here.
constexpr FieldDesc kAssetFields[] = {
    field<&Asset::hash, form::Str>("hash"),
    field<&Asset::kind, AssetKindForm>("kind"),
    field<&Asset::bytes, form::Usize>("bytes"),
};
constexpr RecordOf<Asset> kAsset{{"Asset", {}, kAssetFields}};

constexpr FieldDesc kMapRequirementsFields[] = {
    field<&MapRequirements::objective_anchor_per_team, form::U8>("objective_anchor_per_team"),
    field<&MapRequirements::spawn_region_per_team, form::U8>("spawn_region_per_team"),
    field<&MapRequirements::destructible_world, form::Bool>("destructible_world"),
};
constexpr RecordOf<MapRequirements> kMapRequirements{{"MapRequirements", {}, kMapRequirementsFields}};

// Only id is required; a feature of {"id":"x"} is complete. The member is called requires_ids
// because requires is a C++ keyword, while the JSON key stays "requires".
constexpr FieldDesc kFeatureFields[] = {
    field<&ModFeature::id, form::Str>("id"),
    field<&ModFeature::provides, form::List<CapabilityForm>>("provides", kDefault),
    field<&ModFeature::requires_ids, Texts>("requires", kDefault),
    field<&ModFeature::conflicts, Texts>("conflicts", kDefault),
    field<&ModFeature::constraints, form::List<ConstraintForm>>("constraints", kDefault),
    field<&ModFeature::hooks, form::List<HookForm>>("hooks", kDefault),
    field<&ModFeature::roles, form::List<RolePatternForm>>("roles", kDefault),
    field<&ModFeature::map, MapRequirementsForm>("map", kDefault),
    field<&ModFeature::presentation, PresentationForm>("presentation", kDefault),
};
constexpr RecordOf<ModFeature> kFeature{{"Feature", {}, kFeatureFields}};

// Several keys a feature may omit are required at the root: provides, requires, constraints,
// hooks, roles and map. The order counts for the array form: with seven elements, up to abi, the
// next required key is provides at position 10, so the root reports 10 and not 7.
constexpr FieldDesc kMetadataFields[] = {
    field<&ModMetadata::checkpoint, form::Opt<CheckpointForm>>("checkpoint", kExcused),
    field<&ModMetadata::map_data, form::List<ContractForm>>("map_data", kDefault),
    field<&ModMetadata::assets, form::Map<AssetForm>>("assets", kDefault),
    field<&ModMetadata::info, InfoForm>("info"),
    field<&ModMetadata::version, form::U32>("version"),
    field<&ModMetadata::id, form::Str>("id"),
    field<&ModMetadata::abi, form::U32>("abi"),
    field<&ModMetadata::client_contract, form::Opt<form::Str>>("client_contract", kExcused),
    field<&ModMetadata::required_commands, form::List<form::U8>>("required_commands", kDefault),
    field<&ModMetadata::clock_labels, Texts>("clock_labels", kDefault),
    field<&ModMetadata::provides, form::List<CapabilityForm>>("provides"),
    field<&ModMetadata::requires_ids, Texts>("requires"),
    field<&ModMetadata::conflicts, Texts>("conflicts", kDefault),
    field<&ModMetadata::features, form::List<ModFeatureForm>>("features", kDefault),
    field<&ModMetadata::constraints, form::List<ConstraintForm>>("constraints"),
    field<&ModMetadata::hooks, form::List<HookForm>>("hooks"),
    field<&ModMetadata::roles, form::List<RolePatternForm>>("roles"),
    field<&ModMetadata::config, form::List<ConfigForm>>("config"),
    field<&ModMetadata::map, MapRequirementsForm>("map"),
    field<&ModMetadata::presentation, PresentationForm>("presentation", kDefault),
};
// Takes no counting option, which is how the root keeps the missing key's position although the
// cursor's flag is raised around it.
constexpr RecordOf<ModMetadata> kMetadata{{"Metadata", {}, kMetadataFields}};

}  // namespace

// Writes both overloads of a form from one description, so that text and buffered values are read
// by the same table. It is undefined again once the four plain forms are made; ModMetadataForm is
// written out because its cursor overload does more.
#define TOVEK_RECORD_FORM(Form, T, desc)                                                                  \
    json::JsonStatus Form::read(json::Cursor& c, T& out) { return json::read_record(c, desc, &out); }     \
    json::JsonStatus Form::read(json::BufferedRef v, T& out) { return json::read_record(v, desc, &out); }

TOVEK_RECORD_FORM(ConstraintForm, Constraint, kConstraint)
TOVEK_RECORD_FORM(AssetForm, Asset, kAsset)
TOVEK_RECORD_FORM(MapRequirementsForm, MapRequirements, kMapRequirements)
TOVEK_RECORD_FORM(ModFeatureForm, ModFeature, kFeature)
#undef TOVEK_RECORD_FORM

// A server mod's metadata counts, in a short array form of its presentation's
// records, the elements held; the root keeps the missing key's position.
json::JsonStatus ModMetadataForm::read(json::Cursor& c, ModMetadata& out) {
    // The former setting is kept so that a caller's own choice survives this read.
    const bool outer = c.counts_elements_held();
    c.set_counts_elements_held(true);
    auto read = json::read_record(c, kMetadata, &out);
    // The status is held in a variable and not returned at once, so the flag is put back after a
    // failed read as well.
    c.set_counts_elements_held(outer);
    return read;
}
json::JsonStatus ModMetadataForm::read(json::BufferedRef v, ModMetadata& out) {
    return json::read_record(v, kMetadata, &out);
}

// A null charge means that nothing is reserved. The smaller readers below take no charge.
json::JsonResult<ModMetadata> deserialize_mod_metadata_json(std::string_view text, json::BufferCharge* charge) {
    return json::read_document<ModMetadataForm>(text, charge);
}
json::JsonResult<ModFeature> read_mod_feature_json(std::string_view text) {
    return json::read_document<ModFeatureForm>(text);
}
json::JsonResult<Constraint> read_constraint_json(std::string_view text) {
    return json::read_document<ConstraintForm>(text);
}
json::JsonResult<Asset> read_asset_json(std::string_view text) { return json::read_document<AssetForm>(text); }
json::JsonResult<MapRequirements> read_map_requirements_json(std::string_view text) {
    return json::read_document<MapRequirementsForm>(text);
}

}  // namespace tovek::defs
