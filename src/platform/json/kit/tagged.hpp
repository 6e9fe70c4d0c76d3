#pragma once
// Internally tagged values: the tag member (key "kind", or "type" for
// configuration schemas) names the variant and may stand anywhere among the
// members, so the other members are buffered and the variant is read from
// that rest on the buffered path. In array form the first element is the
// tag and the remaining elements are the rest.
//
// Errors of the variant's reader carry no position; they leave the tagged
// reader unchanged and take the position of the enclosing container's
// closing step, which lies past the tagged value.

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"
#include "platform/json/kit/record.hpp"

namespace tovek::json {

// Reads the chosen variant from the rest into the tagged value's storage.
using VariantReader = JsonStatus (*)(const BufferedRest& rest, void* out);

struct VariantDesc {
    std::string_view name;
    VariantReader read;
};

struct TaggedDesc {
    std::string_view name;  // "internally tagged enum {name}"
    std::string_view tag;   // "kind" / "type"
    std::span<const VariantDesc> variants;
};

template <class T>
struct TaggedOf : TaggedDesc {
    using value_type = T;
};

// Text path: the tag must be a string; an unknown name fails at once. The
// members kept are charged to `charge`, or when it is null to the cursor's.
JsonStatus read_tagged(Cursor& c, const TaggedDesc& d, void* out, BufferCharge* charge = nullptr);
// Buffered path: the tag may also be an unsigned integer selecting the
// variant by position.
JsonStatus read_tagged(BufferedRef v, const TaggedDesc& d, void* out);

}  // namespace tovek::json
