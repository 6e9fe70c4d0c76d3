/*
 * Reads client declarations and manifest components through static field tables that the shared
 * record reader walks. The tables for a declaration and its config entries are templates over the
 * schema form, so one field list serves both sets of schema rules. The choice is made at the top
 * and handed down: from the metadata table to its config list, and from there to the schema of
 * each entry. Each form reads a text cursor or a buffered value over the same table.
 */
#include "defs/json/client_metadata_json.hpp"

#include "defs/json/client_config_json.hpp"
#include "defs/json/client_permission_json.hpp"
#include "defs/json/record_tables.hpp"
#include "defs/json/value_forms.hpp"

namespace tovek::defs {
namespace {

using namespace tables;

using SlotNames = jsonform::NamedEnum<PanelSlot, 2>;

// A declaration is read with the mod library's schema rules on its own and
// with the session manifest's inside a manifest's component: `Schema` is
// the schema form of the one or the other.
template <class Schema>
constexpr FieldDesc kConfigFields[] = {
    field<&Config::name, form::Str>("name"),
    field<&Config::schema, Schema>("schema"),
};
template <class Schema>
constexpr RecordOf<Config> kConfig{{"Config", {}, kConfigFields<Schema>}};

// Carries the schema choice into a list element: form::List needs a form type, and using
// ConfigForm there would tie manifest components to the mod library's rules.
template <class Schema>
struct ConfigFormOf {
    using value_type = Config;
    static json::JsonStatus read(json::Cursor& c, Config& out) { return json::read_record(c, kConfig<Schema>, &out); }
    static json::JsonStatus read(json::BufferedRef v, Config& out) {
        return json::read_record(v, kConfig<Schema>, &out);
    }
};

// Only the config line depends on Schema; the other fields read alike under both rule sets.
// Numbers are held to their width here, so a memory_pages of 65535 reads and 65536 is refused.
template <class Schema>
constexpr FieldDesc kMetadataFields[] = {
    field<&ClientMetadata::info, InfoForm>("info"),
    field<&ClientMetadata::abi, form::U32>("abi"),
    field<&ClientMetadata::id, form::Str>("id"),
    field<&ClientMetadata::label, form::Str>("label"),
    field<&ClientMetadata::contract, form::Str>("contract"),
    field<&ClientMetadata::presentation, form::Str>("presentation"),
    field<&ClientMetadata::permissions, form::List<ClientPermissionForm>>("permissions"),
    field<&ClientMetadata::slots, form::List<PanelSlotForm>>("slots"),
    field<&ClientMetadata::dependencies, form::List<form::Str>>("dependencies"),
    field<&ClientMetadata::config, form::List<ConfigFormOf<Schema>>>("config"),
    field<&ClientMetadata::memory_pages, form::U16>("memory_pages"),
};
template <class Schema>
constexpr RecordOf<ClientMetadata> kMetadata{{"Metadata", {}, kMetadataFields<Schema>}};

// The declaration as a session manifest's component holds it.
struct ManifestClientMetadataForm {
    using value_type = ClientMetadata;
    // Under these rules a loadouts default written as a two-element array reports length 2, where
    // ClientMetadataForm reports 6.
    static json::JsonStatus read(json::Cursor& c, ClientMetadata& out) {
        return json::read_record(c, kMetadata<ManifestClientConfigSchemaForm>, &out);
    }
    static json::JsonStatus read(json::BufferedRef v, ClientMetadata& out) {
        return json::read_record(v, kMetadata<ManifestClientConfigSchemaForm>, &out);
    }
};

// Values in config are read by shape alone and are not compared with the schemas in metadata, so a
// string given for a bool setting still reads at this stage. Only server_hash may be missing.
constexpr FieldDesc kComponentFields[] = {
    field<&Component::hash, form::Str>("hash"),
    field<&Component::metadata, ManifestClientMetadataForm>("metadata"),
    field<&Component::required, form::Bool>("required"),
    field<&Component::server_hash, form::Opt<form::Str>>("server_hash", Presence::Optional),
    field<&Component::config, form::Map<ConfigValueForm>>("config"),
};
constexpr RecordOf<Component> kComponent{{"Component", {}, kComponentFields}};

}  // namespace

json::JsonStatus PanelSlotForm::read(json::Cursor& c, PanelSlot& out) { return SlotNames::read(c, out); }
json::JsonStatus PanelSlotForm::read(json::BufferedRef v, PanelSlot& out) { return SlotNames::read(v, out); }

json::JsonStatus ConfigForm::read(json::Cursor& c, Config& out) {
    return ConfigFormOf<ClientConfigSchemaForm>::read(c, out);
}
json::JsonStatus ConfigForm::read(json::BufferedRef v, Config& out) {
    return ConfigFormOf<ClientConfigSchemaForm>::read(v, out);
}

// Picks the mod library's schema rules. A component's metadata does not come through here but
// through ManifestClientMetadataForm.
json::JsonStatus ClientMetadataForm::read(json::Cursor& c, ClientMetadata& out) {
    return json::read_record(c, kMetadata<ClientConfigSchemaForm>, &out);
}
json::JsonStatus ClientMetadataForm::read(json::BufferedRef v, ClientMetadata& out) {
    return json::read_record(v, kMetadata<ClientConfigSchemaForm>, &out);
}

json::JsonStatus ComponentForm::read(json::Cursor& c, Component& out) { return json::read_record(c, kComponent, &out); }
json::JsonStatus ComponentForm::read(json::BufferedRef v, Component& out) {
    return json::read_record(v, kComponent, &out);
}

json::JsonResult<ClientMetadata> read_client_metadata_json(std::string_view text) {
    return json::read_document<ClientMetadataForm>(text);
}
// The declaration inside follows the manifest's schema rules, so the same faulty schema can give
// another message here than through read_client_metadata_json.
json::JsonResult<Component> read_component_json(std::string_view text) {
    return json::read_document<ComponentForm>(text);
}

}  // namespace tovek::defs
