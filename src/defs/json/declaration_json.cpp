/*
 * Reads a mod's public declaration through nested field tables, the declaration's own and one for
 * each feature in it. There are two ways in from text: read_declaration_json only reads the
 * record, while read_public_declaration reads under a byte budget and then puts the result through
 * a separate acceptance step.
 */
#include "defs/json/declaration_json.hpp"

#include <utility>

#include "defs/json/bounded_json.hpp"
#include "defs/json/presentation_json.hpp"
#include "defs/json/record_tables.hpp"
#include "defs/json/roles_json.hpp"
#include "platform/json/kit/forms.hpp"

namespace tovek::defs {
namespace {

using namespace tables;

using Capabilities = form::List<CapabilityForm>;
using RolePatterns = form::List<RolePatternForm>;

constexpr FieldDesc kFeatureFields[] = {
    field<&PublicFeature::id, form::Str>("id"),
    field<&PublicFeature::provides, Capabilities>("provides"),
    field<&PublicFeature::roles, RolePatterns>("roles"),
    field<&PublicFeature::presentation, PresentationForm>("presentation"),
};
constexpr RecordOf<PublicFeature> kFeature{{"Feature", {}, kFeatureFields}};

// The fields provides, roles and presentation stand both here and in each feature and use the same
// forms, so a change to one of those forms reaches both levels. Only client_contract and
// clock_labels may be left out.
constexpr FieldDesc kDeclarationFields[] = {
    field<&Declaration::version, form::U32>("version"),
    field<&Declaration::id, form::Str>("id"),
    field<&Declaration::client_contract, form::Opt<form::Str>>("client_contract", Presence::OptionalExcused),
    field<&Declaration::clock_labels, form::List<form::Str>>("clock_labels", Presence::Default),
    field<&Declaration::provides, Capabilities>("provides"),
    field<&Declaration::features, form::List<form::Rec<&kFeature>>>("features"),
    field<&Declaration::roles, RolePatterns>("roles"),
    field<&Declaration::presentation, PresentationForm>("presentation"),
};
constexpr RecordOf<Declaration> kDeclaration{{"Declaration", {}, kDeclarationFields}};

}  // namespace

json::JsonStatus DeclarationForm::read(json::Cursor& c, Declaration& out) {
    return json::read_record(c, kDeclaration, &out);
}
json::JsonStatus DeclarationForm::read(json::BufferedRef v, Declaration& out) {
    return json::read_record(v, kDeclaration, &out);
}

json::JsonResult<Declaration> read_declaration_json(std::string_view text) {
    return json::read_document<DeclarationForm>(text);
}

core::Result<Declaration> read_public_declaration(std::string_view bytes, json::BufferCharge* charge) {
    auto read = read_bounded_declaration(bytes, kDeclarationByteBudget, charge);
    // A failed read hands on its own error, so acceptance runs only on a declaration that was read
    // whole.
    if (!read.ok()) return core::fail(std::move(read).error());
    // Acceptance takes the text as well as the record, so the bytes behind the view must stay
    // alive through both steps.
    return accept_public_declaration(std::move(read).value(), bytes);
}

}  // namespace tovek::defs
