#pragma once
// Adjacently tagged values: an object of exactly two members, the tag
// (naming the variant) and the content (its payload), in either order, or
// an array [tag, content]. When the content comes first it is buffered and
// read on the buffered path once the tag is known; otherwise it is read
// straight from the text.

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::json {

struct AdjacentVariantDesc {
    std::string_view name;
    JsonStatus (*read_text)(Cursor& c, void* out);
    JsonStatus (*read_buffered)(BufferedRef v, void* out);
};

struct AdjacentDesc {
    std::string_view name;     // "adjacently tagged enum {name}"
    std::string_view tag;      // "kind"
    std::string_view content;  // "value"
    std::span<const AdjacentVariantDesc> variants;
    // In the object form the tag may also be written {"<variant>": null}.
    bool unit_object_tag = false;
};

template <class T>
struct AdjacentOf : AdjacentDesc {
    using value_type = T;
};

// Text path; the buffered content is charged to the cursor's charge.
JsonStatus read_adjacently_tagged(Cursor& c, const AdjacentDesc& d, void* out);
// Buffered path: the same members, read from a held value.
JsonStatus read_adjacently_tagged(BufferedRef v, const AdjacentDesc& d, void* out);

// Reads one alternative I of a std::variant-like T through Form.
template <class T, std::size_t I, class Form>
JsonStatus adjacent_text(Cursor& c, void* out) {
    return Form::read(c, static_cast<T*>(out)->template emplace<I>());
}
template <class T, std::size_t I, class Form>
JsonStatus adjacent_buffered(BufferedRef v, void* out) {
    return Form::read(v, static_cast<T*>(out)->template emplace<I>());
}

namespace form {
// An adjacently tagged value (D points to an AdjacentOf<T>).
template <const auto* D>
struct Adjacent {
    using value_type = typename std::remove_cvref_t<decltype(*D)>::value_type;
    static JsonStatus read(Cursor& c, value_type& out) { return read_adjacently_tagged(c, *D, &out); }
    static JsonStatus read(BufferedRef v, value_type& out) { return read_adjacently_tagged(v, *D, &out); }
};
}  // namespace form

}  // namespace tovek::json
