/*
 * Reads capability and role-pattern records by handing one constexpr field table per record to the
 * kit's generic record reader. The text and buffered overloads of a form share that table, so both
 * accept the same keys and presence rules. The whole-document readers go through the same forms.
 */
#include "defs/json/roles_json.hpp"

#include "defs/json/record_tables.hpp"
#include "defs/json/value_forms.hpp"
#include "defs/weapon.hpp"

namespace tovek::defs {
namespace {

using namespace tables;

constexpr FieldDesc kCapabilityFields[] = {
    field<&Capability::id, form::Str>("id"),
    field<&Capability::exclusive, form::Bool>("exclusive"),
};
constexpr RecordOf<Capability> kCapability{{"Capability", {}, kCapabilityFields}};

using AssetKindForm = jsonform::NamedEnum<AssetKind, 2>;
using WeaponClassForm = jsonform::NamedEnum<WeaponClass, 9>;
// Row order is also element order in the array form, so weapons has to stay last: an array holding
// role, kind and system is complete and leaves weapons empty, while one ending after kind is
// refused because system is not excused.
constexpr FieldDesc kRolePatternFields[] = {
    field<&RolePattern::role, form::Str>("role"),
    field<&RolePattern::kind, AssetKindForm>("kind"),
    field<&RolePattern::system, form::Opt<form::Str>>("system", Presence::Optional),
    field<&RolePattern::weapons, form::Opt<WeaponClassForm>>("weapons", Presence::OptionalExcused),
};
constexpr RecordOf<RolePattern> kRolePattern{{"RolePattern", {}, kRolePatternFields}};

}  // namespace

json::JsonStatus CapabilityForm::read(json::Cursor& c, Capability& out) {
    return json::read_record(c, kCapability, &out);
}
json::JsonStatus CapabilityForm::read(json::BufferedRef v, Capability& out) {
    return json::read_record(v, kCapability, &out);
}
json::JsonStatus RolePatternForm::read(json::Cursor& c, RolePattern& out) {
    return json::read_record(c, kRolePattern, &out);
}
json::JsonStatus RolePatternForm::read(json::BufferedRef v, RolePattern& out) {
    return json::read_record(v, kRolePattern, &out);
}

json::JsonResult<Capability> read_capability_json(std::string_view text) {
    return json::read_document<CapabilityForm>(text);
}
json::JsonResult<RolePattern> read_role_pattern_json(std::string_view text) {
    return json::read_document<RolePatternForm>(text);
}

}  // namespace tovek::defs
