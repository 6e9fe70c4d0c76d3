#pragma once
// Enumerated names (unit enums): a string naming one of the names, or an
// object of one member whose key names it and whose value is null (on a
// buffered value also an empty object). The result is the name's index in
// declaration order.

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::json {

using NameSpan = std::span<const std::string_view>;

// The index of `name`, or SIZE_MAX.
std::size_t match_name(NameSpan names, std::string_view name) noexcept;

// Text path. Any value other than a string or an object is "expected value";
// an unknown name is "unknown variant" just after the string.
JsonResult<std::size_t> read_name(Cursor& c, NameSpan names);
// Buffered path: other kinds "invalid type: {found}, expected string or
// map"; objects of another size "invalid value: map, expected map with a
// single key"; a member value other than null or {} "... expected unit".
JsonResult<std::size_t> read_name(BufferedRef v, NameSpan names);

}  // namespace tovek::json
