#pragma once
// Internally tagged values: the tag member (key "kind", or "type" for
// configuration schemas) names the variant and may stand anywhere among the
// members, so the other members are buffered and the variant is read from
// that rest on the buffered path. In array form the first element is the
// tag and the remaining elements are the rest.
//
// The form every canonical writer produces, an object whose first member
// is the tag, is read straight from the text when the variant has a text
// reader; if that read fails, the value is read again on the buffered path,
// so a refusal keeps the text and position described here.
//
// Errors of the variant's reader carry no position; they leave the tagged
// reader unchanged and take the position of the enclosing container's
// closing step, which lies past the tagged value.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"
#include "platform/json/kit/record.hpp"

namespace tovek::json {

// Reads the chosen variant from the rest into the tagged value's storage.
using VariantReader = JsonStatus (*)(const BufferedRest& rest, void* out);

// Reads the chosen variant straight from the text of an object whose first
// member was the tag (`tag` names it), up to its closing brace.
using VariantTextReader = JsonStatus (*)(Cursor& c, void* out, std::string_view tag);

struct VariantDesc {
    std::string_view name;
    VariantReader read;
    // Optional: without it the variant is always read from the buffered rest.
    VariantTextReader read_after_tag = nullptr;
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

// The pairs of a buffered object not yet taken while its tag is looked for.
struct PairWalker {
    BufferedRef object;
    BufferedMembers::iterator next;
    BufferedMembers::iterator end;
    std::uint32_t taken = 0;  // pairs taken so far
    explicit PairWalker(BufferedRef o) noexcept : object(o), next(o.members().begin()), end(o.members().end()) {}
};

enum class TagOrKeyKind : std::uint8_t { End, Tag, Key };
struct TagOrKey {
    TagOrKeyKind what;
    std::uint32_t ordinal;  // the pair's position in the object
    std::string_view key;
    BufferedRef value;      // pending: the caller takes it next (the object itself at the end)
};

// Takes the next pair: the tag when its key equals `tag` byte for byte, an
// ordinary key otherwise (both with the value left pending), or the end.
TagOrKey next_tag_or_key_content(PairWalker& pairs, std::string_view tag) noexcept;

// Text path: the tag must be a string; an unknown name fails at once. The
// members kept are charged to `charge`, or when it is null to the cursor's.
JsonStatus read_tagged(Cursor& c, const TaggedDesc& d, void* out, BufferCharge* charge = nullptr);
// Buffered path: the tag may also be an unsigned integer selecting the
// variant by position.
JsonStatus read_tagged(BufferedRef v, const TaggedDesc& d, void* out);

}  // namespace tovek::json
