/*
 * Maps the policy and its grants to and from JSON. Reading is driven by two field tables, shared
 * by the text and the buffered reader, so both go by the same record description. Writing spells
 * the same fields out by hand in the same order, so a field added to a table must be added to its
 * writer too.
 */
#include "settings/client_policy.hpp"

#include "defs/canonical.hpp"
#include "defs/json/client_config_json.hpp"
#include "defs/json/client_permission_json.hpp"
#include "platform/json/kit/forms.hpp"
#include "settings/text_set.hpp"

namespace tovek::settings {
namespace {

using namespace json;

constexpr FieldDesc kGrantFields[] = {
    field<&Grant::id, form::Str>("id"),
    field<&Grant::hash, form::Str>("hash"),
    field<&Grant::contract, form::Str>("contract"),
    field<&Grant::permissions, form::List<defs::ClientPermissionForm>>("permissions"),
    field<&Grant::local, form::Opt<form::Str>>("local", Presence::Optional),
    field<&Grant::config, form::Map<defs::ConfigValueForm>>("config", Presence::Default),
};
constexpr RecordOf<Grant> kGrant{{"Grant", {}, kGrantFields}};

constexpr FieldDesc kPolicyFields[] = {
    field<&Policy::grants, form::List<form::Rec<&kGrant>>>("grants"),
    field<&Policy::selected, SetOf<form::Str>>("selected"),
};
constexpr RecordOf<Policy> kPolicy{{"Policy", {}, kPolicyFields}};

}  // namespace

JsonStatus PolicyForm::read(Cursor& c, Policy& out) { return read_record(c, kPolicy, &out); }
JsonStatus PolicyForm::read(BufferedRef v, Policy& out) { return read_record(v, kPolicy, &out); }

void write(Writer& w, const Grant& grant) {
    defs::Fields f(w);
    f.field("id", grant.id)
        .field("hash", grant.hash)
        .field("contract", grant.contract)
        .field("permissions", grant.permissions)
        .field("local", grant.local)
        .field("config", grant.config);
    f.end();
}

void write(Writer& w, const Policy& policy) {
    defs::Fields f(w);
    f.field("grants", policy.grants);
    // The set goes through the writer directly, between two uses of `f` on the same writer, so the
    // array must be closed before f.end(). std::set gives the hashes in byte order, whatever order
    // they were added in.
    w.key("selected");
    w.begin_array();
    for (const std::string& hash : policy.selected) w.string(hash);
    w.end_array();
    f.end();
}

}  // namespace tovek::settings
