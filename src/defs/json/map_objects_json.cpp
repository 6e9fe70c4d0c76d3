// Readers of the things a map author places: control points with their
// sites, map supplies with their payloads, the resource bank and damageable
// targets.

#include "defs/json/definition_content.hpp"
#include "defs/json/record_tables.hpp"
#include "defs/json/value_forms.hpp"

namespace tovek::defs {
namespace {

using namespace tables;

using json::VariantDesc;

// The single key of a relative site. The "kind" tag is not listed in this or the other variant
// tables here, because read_tagged deals with it before the record is read.
constexpr FieldDesc kRelativeFields[] = {field<&RelativeSite::fraction, jsonform::Pair2>("fraction")};
constexpr RecordOf<RelativeSite> kRelative{{"Relative", "Site", kRelativeFields}};
// Two signed 64-bit integers: {"kind":"cell","cell":[12,-3]} gives a CellSite holding 12 and -3.
constexpr FieldDesc kCellFields[] = {field<&CellSite::cell, form::Fixed<form::I64, 2>>("cell")};
constexpr RecordOf<CellSite> kCell{{"Cell", "Site", kCellFields}};
// The numbers 0 and 1 are positions in ControlPointSite and have to follow the order of its
// alternatives. Each row gives the reader for buffered members first and the one for text after
// the tag second.
constexpr VariantDesc kSiteVariants[] = {
    {"relative", &json::variant_record<ControlPointSite, 0, &kRelative>,
     &json::variant_record_after_tag<ControlPointSite, 0, &kRelative>},
    {"cell", &json::variant_record<ControlPointSite, 1, &kCell>,
     &json::variant_record_after_tag<ControlPointSite, 1, &kCell>},
};
constexpr json::TaggedOf<ControlPointSite> kSite{{"Site", "kind", kSiteVariants}};

// No key here carries a presence mark, so all seven are required; a point without links still has
// to write the links key. In the array form the elements come in this order, so moving a line
// changes which value lands in which member.
constexpr FieldDesc kControlPointFields[] = {
    field<&ControlPointDef::id, form::Str>("id"),
    field<&ControlPointDef::label, form::Str>("label"),
    field<&ControlPointDef::site, form::Tagged<&kSite>>("site"),
    field<&ControlPointDef::search_radius, form::F32>("search_radius"),
    field<&ControlPointDef::radius, form::F32>("radius"),
    field<&ControlPointDef::height, form::F32>("height"),
    field<&ControlPointDef::links, form::List<form::Str>>("links"),
};
// kCountHeld is given to the four definition records of this file and not to the site and payload
// records nested in them.
constexpr RecordOf<ControlPointDef> kControlPoint{{"ControlPointDef", {}, kControlPointFields, kCountHeld}};

// The payload amounts differ in width. Health, ammo and resource take 16 bits, up to 65535, while
// blocks takes 8 bits, up to 255, so an amount of 300 can be read as health but not as blocks.
constexpr FieldDesc kHealthFields[] = {field<&HealthPayload::amount, form::U16>("amount")};
constexpr RecordOf<HealthPayload> kHealth{{"Health", "MapSupplyPayload", kHealthFields}};
constexpr FieldDesc kAmmoFields[] = {field<&AmmoPayload::rounds, form::U16>("rounds")};
constexpr RecordOf<AmmoPayload> kAmmo{{"Ammo", "MapSupplyPayload", kAmmoFields}};
constexpr FieldDesc kBlocksFields[] = {field<&BlocksPayload::amount, form::U8>("amount")};
constexpr RecordOf<BlocksPayload> kBlocks{{"Blocks", "MapSupplyPayload", kBlocksFields}};
constexpr FieldDesc kResourceFields[] = {field<&ResourcePayload::amount, form::U16>("amount")};
constexpr RecordOf<ResourcePayload> kResource{{"Resource", "MapSupplyPayload", kResourceFields}};
// The tag alone decides which table applies: "ammo" looks for rounds, the other three for amount.
// As with the sites, the index in both functions of a row must be the position of that payload in
// MapSupplyPayload.
constexpr VariantDesc kPayloadVariants[] = {
    {"health", &json::variant_record<MapSupplyPayload, 0, &kHealth>,
     &json::variant_record_after_tag<MapSupplyPayload, 0, &kHealth>},
    {"ammo", &json::variant_record<MapSupplyPayload, 1, &kAmmo>,
     &json::variant_record_after_tag<MapSupplyPayload, 1, &kAmmo>},
    {"blocks", &json::variant_record<MapSupplyPayload, 2, &kBlocks>,
     &json::variant_record_after_tag<MapSupplyPayload, 2, &kBlocks>},
    {"resource", &json::variant_record<MapSupplyPayload, 3, &kResource>,
     &json::variant_record_after_tag<MapSupplyPayload, 3, &kResource>},
};
// This tag is also called "kind", but it belongs to the payload object. A map supply thus holds
// two of them, the outer one "map_supply" and the inner one such as "health", and each is looked
// up in its own table.
constexpr json::TaggedOf<MapSupplyPayload> kPayload{{"MapSupplyPayload", "kind", kPayloadVariants}};

// All seven keys are required. The position goes through the same ValidPosition form as that of a
// damageable target, so a change to that form reaches both records.
constexpr FieldDesc kMapSupplyFields[] = {
    field<&MapSupplyDef::id, form::Str>("id"),
    field<&MapSupplyDef::label, form::Str>("label"),
    field<&MapSupplyDef::position, jsonform::ValidPosition>("position"),
    field<&MapSupplyDef::model, form::Str>("model"),
    field<&MapSupplyDef::collection_radius, form::F32>("collection_radius"),
    field<&MapSupplyDef::payload, form::Tagged<&kPayload>>("payload"),
    field<&MapSupplyDef::replenish_ticks, form::U32>("replenish_ticks"),
};
constexpr RecordOf<MapSupplyDef> kMapSupply{{"MapSupplyDef", {}, kMapSupplyFields, kCountHeld}};

// The capacity is an unsigned 32-bit integer, so a negative or fractional number is no match for
// it, while the radius is read as a float.
constexpr FieldDesc kResourceBankFields[] = {
    field<&ResourceBankDef::id, form::Str>("id"),
    field<&ResourceBankDef::label, form::Str>("label"),
    field<&ResourceBankDef::capacity, form::U32>("capacity"),
    field<&ResourceBankDef::deposit_radius, form::F32>("deposit_radius"),
};
constexpr RecordOf<ResourceBankDef> kResourceBank{{"ResourceBankDef", {}, kResourceBankFields, kCountHeld}};

// The team is read as plain text; whether a team of that id exists is not looked up while reading.
constexpr FieldDesc kDamageableTargetFields[] = {
    field<&DamageableTargetDef::id, form::Str>("id"),
    field<&DamageableTargetDef::label, form::Str>("label"),
    field<&DamageableTargetDef::position, jsonform::ValidPosition>("position"),
    field<&DamageableTargetDef::team, form::Str>("team"),
    field<&DamageableTargetDef::model, form::Str>("model"),
    field<&DamageableTargetDef::max_health, form::U32>("max_health"),
};
constexpr RecordOf<DamageableTargetDef> kDamageableTarget{{"DamageableTargetDef", {}, kDamageableTargetFields, kCountHeld}};

}  // namespace

// This reader and the after_tag one below it share kControlPoint. The other pairs follow the same
// pattern: read_record for members that were buffered because the tag came late, read_record_rest
// for members still in the text.
json::JsonStatus read_control_point_def_content(const json::BufferedRest& rest, ControlPointDef& out) {
    return json::read_record(rest, kControlPoint, &out);
}
// The cursor already stands inside the object, past its tag, so a reader expecting an opening
// brace would fail here; read_record_rest takes the members up to the closing brace.
json::JsonStatus read_control_point_def_after_tag(json::Cursor& c, ControlPointDef& out, std::string_view tag) {
    return json::read_record_rest(c, kControlPoint, &out, tag);
}
json::JsonStatus read_map_supply_def_content(const json::BufferedRest& rest, MapSupplyDef& out) {
    return json::read_record(rest, kMapSupply, &out);
}
json::JsonStatus read_map_supply_def_after_tag(json::Cursor& c, MapSupplyDef& out, std::string_view tag) {
    return json::read_record_rest(c, kMapSupply, &out, tag);
}
json::JsonStatus read_resource_bank_def_content(const json::BufferedRest& rest, ResourceBankDef& out) {
    return json::read_record(rest, kResourceBank, &out);
}
json::JsonStatus read_resource_bank_def_after_tag(json::Cursor& c, ResourceBankDef& out, std::string_view tag) {
    return json::read_record_rest(c, kResourceBank, &out, tag);
}
json::JsonStatus read_damageable_target_def_content(const json::BufferedRest& rest, DamageableTargetDef& out) {
    return json::read_record(rest, kDamageableTarget, &out);
}
json::JsonStatus read_damageable_target_def_after_tag(json::Cursor& c, DamageableTargetDef& out, std::string_view tag) {
    return json::read_record_rest(c, kDamageableTarget, &out, tag);
}

}  // namespace tovek::defs
