#pragma once
// A free JSON value made from a buffered value: a later duplicate key
// replaces the earlier one and keys end up in byte order; a non-finite
// float becomes null.

#include "platform/json/kit/buffered.hpp"
#include "platform/json/value.hpp"

namespace tovek::json {

JsonResult<JsonValue> to_json_value(BufferedRef v);

}  // namespace tovek::json
