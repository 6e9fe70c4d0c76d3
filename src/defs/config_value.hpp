#pragma once
// Checking JSON data against a configuration schema, reporting the first
// place where it does not fit as a message that starts with a dotted path.

#include <string_view>

#include "core/result.hpp"
#include "defs/config_schema.hpp"

namespace tovek::defs {

// With `partial` set, fields an object schema declares may be missing (as
// for a contract's defaults); fields present are still checked.
core::Status<> validate_config_value(const ConfigSchema& schema, const json::JsonValue& value, bool partial,
                                     std::string_view path);

// A versioned identity, a valid object schema and defaults that fit it.
core::Status<> validate_map_data_contract(const Contract& contract);

}  // namespace tovek::defs
