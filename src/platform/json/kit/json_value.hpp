#pragma once
// A free JSON value made from a buffered value: a later duplicate key
// replaces the earlier one and keys end up in byte order; a non-finite
// float becomes null.

#include <cstddef>

#include "platform/json/kit/buffered.hpp"
#include "platform/json/value.hpp"

namespace tovek::json {

JsonResult<JsonValue> to_json_value(BufferedRef v);

// The memory to_json_value(v) takes outside the value it returns (every
// array and object at the size of its elements, every string and key beyond
// its inline buffer, and the order an object whose keys are out of order is
// sorted through), counted on the buffered value before anything is made.
std::size_t json_value_bytes(BufferedRef v) noexcept;

}  // namespace tovek::json
