/*
 * Reads a session's composition through two nested field tables. The outer table reaches each
 * module through kMod, whose metadata goes on to DeclarationForm, and passes definitions to
 * DefinitionForm. Lists and maps in these two tables use the charged container forms.
 */
#include "defs/json/composition_json.hpp"

#include "defs/json/declaration_json.hpp"
#include "defs/json/definition_json.hpp"
#include "defs/json/record_tables.hpp"
#include "defs/json/value_forms.hpp"

namespace tovek::defs {
namespace {

using namespace tables;

constexpr FieldDesc kModFields[] = {
    field<&PublicMod::hash, form::Str>("hash"),
    field<&PublicMod::metadata, DeclarationForm>("metadata"),
    field<&PublicMod::capabilities, form::ChargedList<form::Str>>("capabilities"),
    field<&PublicMod::features, form::ChargedList<form::Str>>("features"),
    field<&PublicMod::enabled, form::Bool>("enabled"),
};
// Must stand before kCompositionFields, which takes its address as a template argument in
// form::Rec.
constexpr RecordOf<PublicMod> kMod{{"PublicMod", {}, kModFields}};

using AssetKindForm = jsonform::NamedEnum<AssetKind, 2>;
// Here capabilities maps each key to a list of unsigned numbers, while in a module it is a list of
// strings. A number such as -1 is refused, but none is compared with the length of mods or another
// field.
constexpr FieldDesc kCompositionFields[] = {
    field<&ClientComposition::version, form::U32>("version"),
    field<&ClientComposition::presentation, form::Str>("presentation"),
    field<&ClientComposition::mods, form::ChargedList<form::Rec<&kMod>>>("mods"),
    field<&ClientComposition::capabilities, form::ChargedMap<form::ChargedList<form::Usize>>>("capabilities"),
    field<&ClientComposition::definitions, form::ChargedList<DefinitionForm>>("definitions"),
    field<&ClientComposition::roles, form::ChargedMap<AssetKindForm>>("roles"),
};
constexpr RecordOf<ClientComposition> kComposition{{"ClientComposition", {}, kCompositionFields}};

}  // namespace

json::JsonStatus CompositionForm::read(json::Cursor& c, ClientComposition& out) {
    return json::read_record(c, kComposition, &out);
}
json::JsonStatus CompositionForm::read(json::BufferedRef v, ClientComposition& out) {
    return json::read_record(v, kComposition, &out);
}

json::JsonResult<ClientComposition> read_composition_json(std::string_view text) {
    return json::read_document<CompositionForm>(text);
}

}  // namespace tovek::defs
