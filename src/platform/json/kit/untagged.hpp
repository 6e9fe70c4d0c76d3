#pragma once
// Untagged values: the whole value is buffered, then each shape is tried in
// declaration order by reference on the same tree; the first that reads
// gives the result. When none does: "data did not match any variant of
// untagged enum {name}" (no position of its own).

#include <span>
#include <string_view>

#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::json {

// Reads one shape into the untagged value's storage; on failure the storage
// is left as it was.
using ShapeReader = JsonStatus (*)(BufferedRef v, void* out);

struct UntaggedDesc {
    std::string_view name;
    std::span<const ShapeReader> shapes;
};

template <class T>
struct UntaggedOf : UntaggedDesc {
    using value_type = T;
};

// The captured value is charged to `charge`, or when it is null to the cursor's.
JsonStatus read_untagged(Cursor& c, const UntaggedDesc& d, void* out, BufferCharge* charge = nullptr);
JsonStatus read_untagged(BufferedRef v, const UntaggedDesc& d, void* out);

}  // namespace tovek::json
