#pragma once
// Reading client-mod settings: configuration values (untagged: every shape
// is tried by reference on one buffered value, the first that reads wins)
// and configuration schemas (tagged by "type", which may stand anywhere in
// the object, or first in an array form).

#include <string_view>

#include "defs/client_config.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"
#include "platform/json/kit/record.hpp"

namespace tovek::defs {

// Reader forms, for records that hold a value or a schema. On the text path
// the value is buffered whole first.
struct ConfigValueForm {
    using value_type = ConfigValue;
    static json::JsonStatus read(json::Cursor& c, ConfigValue& out);
    static json::JsonStatus read(json::BufferedRef v, ConfigValue& out);
};
// A schema in a mod's own declaration: a loadouts default's short array
// form reports the missing key's position ("invalid length 6" for two
// elements).
struct ClientConfigSchemaForm {
    using value_type = ClientConfigSchema;
    static json::JsonStatus read(json::Cursor& c, ClientConfigSchema& out);
    static json::JsonStatus read(json::BufferedRef v, ClientConfigSchema& out);
};
// A schema in the session manifest's copy of a declaration: the same, but a
// short array form reports the elements it holds ("invalid length 2").
struct ManifestClientConfigSchemaForm {
    using value_type = ClientConfigSchema;
    static json::JsonStatus read(json::Cursor& c, ClientConfigSchema& out);
    static json::JsonStatus read(json::BufferedRef v, ClientConfigSchema& out);
};

// By reference: the buffered value is left as it was. When no shape reads:
// "data did not match any variant of untagged enum ConfigValue".
json::JsonResult<ConfigValue> read_config_value_content(json::BufferedRef v);

// The variant readers, given what is left of a schema once its tag is out
// (the session manifest's rules).
json::JsonStatus read_client_config_schema_loadouts_content(const json::BufferedRest& rest, ClientConfigSchema& out);
json::JsonStatus read_client_config_schema_dictionary_content(const json::BufferedRest& rest,
                                                              ClientConfigSchema& out);
json::JsonStatus read_client_config_schema_bool_content(const json::BufferedRest& rest, ClientConfigSchema& out);
json::JsonStatus read_client_config_schema_integer_content(const json::BufferedRest& rest, ClientConfigSchema& out);
json::JsonStatus read_client_config_schema_auto_integer_content(const json::BufferedRest& rest,
                                                                ClientConfigSchema& out);
json::JsonStatus read_client_config_schema_float_content(const json::BufferedRest& rest, ClientConfigSchema& out);
json::JsonStatus read_client_config_schema_enum_content(const json::BufferedRest& rest, ClientConfigSchema& out);
json::JsonStatus read_client_config_schema_list_content(const json::BufferedRest& rest, ClientConfigSchema& out);
json::JsonStatus read_client_config_schema_string_content(const json::BufferedRest& rest, ClientConfigSchema& out);

// Whole documents holding one value or one schema.
json::JsonResult<ConfigValue> read_config_value_json(std::string_view text);
json::JsonResult<ClientConfigSchema> read_client_config_schema_json(std::string_view text);

}  // namespace tovek::defs
