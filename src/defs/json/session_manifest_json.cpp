/*
 * Reads a session manifest by running one root field table over the text, with nested forms for
 * environment, ambience, weather, composition, clients and artifact references. Each reference's
 * hash is parsed from text into a digest as it is read. The first failing step ends the read and
 * its error is passed up.
 */
#include "defs/json/session_manifest_json.hpp"

#include "defs/json/client_metadata_json.hpp"
#include "defs/json/composition_json.hpp"
#include "defs/json/record_tables.hpp"
#include "defs/json/scene_json.hpp"
#include "defs/json/value_forms.hpp"
#include "defs/json/weather_json.hpp"

namespace tovek::defs {
namespace {

using namespace tables;

using KindNames = jsonform::NamedEnum<ArtifactKind, 7>;

// The identity error has no position of its own: the reference's closing
// step gives it one.
json::JsonStatus parse_identity(std::string_view text, Sha256Digest& out) {
    // The digest is stored only when parsing succeeds, so a refused text leaves the caller's value
    // unchanged.
    auto digest = parse_sha256_identity(text);
    if (!digest.ok()) {
        return core::fail(json::custom_error(std::string(kInvalidSha256Identity)));
    }
    out = *digest;
    return core::ok_unit;
}

constexpr FieldDesc kReferenceFields[] = {
    field<&Reference::hash, Sha256IdentityForm>("hash"),
    field<&Reference::bytes, form::Usize>("bytes"),
    field<&Reference::kind, ArtifactKindForm>("kind"),
};
constexpr RecordOf<Reference> kReference{{"Reference", {}, kReferenceFields}};

using References = form::ChargedMap<ReferenceForm>;
// Row order is the array form's order, and weather sits in the middle: an array without weather
// still needs null as its fourth element, or composition would be read in its place. Both artifact
// maps share one form, so their references follow identical rules.
constexpr FieldDesc kManifestFields[] = {
    field<&SessionManifest::version, form::U32>("version"),
    field<&SessionManifest::environment, EnvironmentForm>("environment"),
    field<&SessionManifest::ambience, form::ChargedMap<AmbienceForm>>("ambience"),
    field<&SessionManifest::weather, form::Opt<WeatherForm>>("weather", Presence::Optional),
    field<&SessionManifest::composition, CompositionForm>("composition"),
    field<&SessionManifest::clients, form::ChargedList<ComponentForm>>("clients"),
    field<&SessionManifest::entries, References>("entries"),
    field<&SessionManifest::published, References>("published"),
};
constexpr RecordOf<SessionManifest> kManifest{{"Manifest", {}, kManifestFields}};

}  // namespace

json::JsonStatus Sha256IdentityForm::read(json::Cursor& c, Sha256Digest& out) {
    auto text = json::read_string_view(c);
    // A value that is not a string fails here with the string reader's own error; the identity
    // error is kept for strings that do not parse.
    if (!text.ok()) return core::fail(std::move(text).error());
    // The view owns no characters, so it is parsed at once and only the digest is kept.
    return parse_identity(*text, out);
}
json::JsonStatus Sha256IdentityForm::read(json::BufferedRef v, Sha256Digest& out) {
    auto text = json::read_string_view(v);
    if (!text.ok()) return core::fail(std::move(text).error());
    return parse_identity(*text, out);
}

json::JsonStatus ArtifactKindForm::read(json::Cursor& c, ArtifactKind& out) { return KindNames::read(c, out); }
json::JsonStatus ArtifactKindForm::read(json::BufferedRef v, ArtifactKind& out) { return KindNames::read(v, out); }

json::JsonStatus ReferenceForm::read(json::Cursor& c, Reference& out) { return json::read_record(c, kReference, &out); }
json::JsonStatus ReferenceForm::read(json::BufferedRef v, Reference& out) {
    return json::read_record(v, kReference, &out);
}

json::JsonStatus SessionManifestForm::read(json::Cursor& c, SessionManifest& out) {
    return json::read_record(c, kManifest, &out);
}
json::JsonStatus SessionManifestForm::read(json::BufferedRef v, SessionManifest& out) {
    return json::read_record(v, kManifest, &out);
}

// The ledger pointer is handed on as given; null, the default, reads without one.
json::JsonResult<SessionManifest> read_session_manifest(std::string_view text, json::BufferCharge* charge) {
    return json::read_document<SessionManifestForm>(text, charge);
}

}  // namespace tovek::defs
