#pragma once
// Configuration schemas and map-data contracts read from JSON: as text, or
// from a value already buffered (the form in which nested records are handed
// on). The "type" tag may stand anywhere in a schema object; every field is
// required except a dictionary's `replace` and a contract's `features`; a
// repeated or unknown key is refused.

#include <string_view>

#include "defs/config_schema.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs {

// Reader forms, for records that hold a schema or a contract.
struct ConfigSchemaForm {
    using value_type = ConfigSchema;
    static json::JsonStatus read(json::Cursor& c, ConfigSchema& out);
    static json::JsonStatus read(json::BufferedRef v, ConfigSchema& out);
};
struct ContractForm {
    using value_type = Contract;
    static json::JsonStatus read(json::Cursor& c, Contract& out);
    static json::JsonStatus read(json::BufferedRef v, Contract& out);
};

json::JsonResult<ConfigSchema> deserialize_config_schema(json::BufferedRef value);
// A whole document holding one schema (or one contract).
json::JsonResult<ConfigSchema> read_config_schema_json(std::string_view text);
json::JsonResult<Contract> read_contract_json(std::string_view text);

}  // namespace tovek::defs
