/*
 * Picks a variant by its tag and hands the content to that variant's reader, which fills the
 * caller's out. Two entry points share one AdjacentDesc: one reads from a Cursor, the other from a
 * value already buffered. On the cursor, content that follows its tag goes straight to read_text;
 * content that comes first is captured, and read_buffered takes it once the tag is resolved. An
 * index into d.variants links the two steps, and failures return early as a status.
 */
#include "platform/json/kit/adjacent.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tovek::json {
namespace {

// Built when no variant matches, to list the choices in the error; the views borrow from d.
std::vector<std::string_view> variant_names(const AdjacentDesc& d) {
    std::vector<std::string_view> names;
    names.reserve(d.variants.size());
    for (const auto& v : d.variants) names.push_back(v.name);
    return names;
}

JsonResult<std::size_t> match(Cursor& c, const AdjacentDesc& d, std::string_view name) {
    for (std::size_t i = 0; i < d.variants.size(); ++i) {
        // If two variants share a name, the first one wins.
        if (d.variants[i].name == name) return i;
    }
    return core::fail(c.error_here(unknown_variant(name, variant_names(d))));
}

// The tag's value: a string naming a variant, or (where allowed) an object
// whose only key names it and whose value is null.
JsonResult<std::size_t> read_tag(Cursor& c, const AdjacentDesc& d, bool unit_object) {
    const int ch = c.peek();
    if (ch == '"') {
        c.consume();
        TOVEK_TRY(const std::string_view name, c.read_string());
        return match(c, d, name);
    }
    // The object spelling counts only where the caller allows it; array_body passes false, so a
    // '{' there gets the same invalid-type error as a number.
    if (ch != '{' || !unit_object) return core::fail(c.invalid_type_at_peek(expect::variant_identifier));
    TOVEK_TRY_STATUS(c.enter_container());
    auto body = [&]() -> JsonResult<std::size_t> {
        TOVEK_TRY(const bool more, c.next_key(true));
        if (!more) return core::fail(missing_field(expect::variant_identifier));
        TOVEK_TRY(const std::string_view name, c.read_string());
        TOVEK_TRY(const std::size_t i, match(c, d, name));
        TOVEK_TRY_STATUS(c.expect_colon());
        if (c.peek() != 'n') return core::fail(c.invalid_type_at_peek(expect::unit));
        c.consume();
        TOVEK_TRY_STATUS(c.read_literal_rest("null"));
        return i;
    };
    auto r = body();
    // The body is a lambda so that each of its early returns still reaches close_object. If
    // close_object reports no error of its own, returning r still carries the body's failure.
    TOVEK_TRY_STATUS(c.close_object(r.ok() ? JsonStatus(core::ok_unit) : JsonStatus(core::fail(r.error()))));
    return r;
}

JsonStatus object_body(Cursor& c, const AdjacentDesc& d, void* out) {
    TOVEK_TRY(const bool any, c.next_key(true));
    if (!any) return core::fail(missing_field(d.tag));
    TOVEK_TRY(const std::string_view first_key, c.read_string());
    const bool tag_first = first_key == d.tag;
    if (!tag_first && first_key != d.content) {
        const std::string_view keys[] = {d.tag, d.content};
        return core::fail(unknown_field(first_key, keys));
    }
    TOVEK_TRY_STATUS(c.expect_colon());
    // Only a starting value: both key orders assign it before it is used as an index.
    std::size_t variant = 0;
    BufferedValue held;
    if (tag_first) {
        TOVEK_TRY(variant, read_tag(c, d, d.unit_object_tag));
    } else {
        // The variant is not known yet, so the content is held whole: {"value":5,"kind":"a"} keeps
        // the 5 here until the tag has been read.
        TOVEK_TRY(held, capture_value(c));
    }
    TOVEK_TRY(const bool second, c.next_key(false));
    const std::string_view wanted = tag_first ? d.content : d.tag;
    if (!second) return core::fail(missing_field(wanted));
    TOVEK_TRY(const std::string_view second_key, c.read_string());
    if (second_key != wanted) {
        // Tested before the unknown-key error, so {"kind":"a","kind":"b"} is reported as a
        // duplicate field.
        if (second_key == (tag_first ? d.tag : d.content)) return core::fail(duplicate_field(second_key));
        const std::string_view keys[] = {wanted};
        return core::fail(unknown_field(second_key, keys));
    }
    TOVEK_TRY_STATUS(c.expect_colon());
    if (tag_first) {
        TOVEK_TRY_STATUS(d.variants[variant].read_text(c, out));
    } else {
        TOVEK_TRY(variant, read_tag(c, d, d.unit_object_tag));
        // held is destroyed on return, so the reader must not leave views of its decoded strings
        // in out.
        TOVEK_TRY_STATUS(d.variants[variant].read_buffered(held.root(), out));
    }
    TOVEK_TRY(const bool third, c.next_key(false));
    if (third) return core::fail(c.error_here(Syntax::TrailingCharacters));
    return core::ok_unit;
}

JsonStatus array_body(Cursor& c, const AdjacentDesc& d, void* out) {
    TOVEK_TRY(const bool has_tag, c.next_element(true));
    if (!has_tag) return core::fail(invalid_length(0, expect::elements_in_sequence(2)));
    TOVEK_TRY(const std::size_t variant, read_tag(c, d, false));
    TOVEK_TRY(const bool has_content, c.next_element(false));
    // The first argument is the number of elements found: 1 for ["a"], 0 for [] above.
    if (!has_content) return core::fail(invalid_length(1, expect::elements_in_sequence(2)));
    return d.variants[variant].read_text(c, out);
}

// The buffered counterpart of read_tag. The size test must come before members().begin() is
// dereferenced, since an empty object has no key node to look at.
JsonResult<std::size_t> buffered_tag(BufferedRef v, const AdjacentDesc& d, bool unit_object) {
    std::string_view name;
    if (v.kind() == BufferedKind::String) {
        name = v.string();
    } else if (unit_object && v.kind() == BufferedKind::Object && v.size() == 1 &&
               (*v.members().begin()).value.kind() == BufferedKind::Null) {
        name = (*v.members().begin()).key;
    } else {
        return core::fail(invalid_type(v.found(), expect::variant_identifier));
    }
    for (std::size_t i = 0; i < d.variants.size(); ++i) {
        if (d.variants[i].name == name) return i;
    }
    return core::fail(unknown_variant(name, variant_names(d)));
}

}  // namespace

JsonStatus read_adjacently_tagged(BufferedRef v, const AdjacentDesc& d, void* out) {
    if (v.kind() == BufferedKind::Array) {
        if (v.size() != 2) return core::fail(invalid_length(v.size(), expect::elements_in_sequence(2)));
        // The size check guarantees that both elements exist; next_sibling then steps over the
        // whole tag to the content.
        const BufferedRef tag = v.first_child();
        TOVEK_TRY(const std::size_t variant, buffered_tag(tag, d, false));
        return d.variants[variant].read_buffered(tag.next_sibling(), out);
    }
    if (v.kind() != BufferedKind::Object) {
        return core::fail(invalid_type(v.found(), "adjacently tagged enum " + std::string(d.name)));
    }
    if (v.size() > 2) return core::fail(invalid_length(v.size(), expect::elements_in_sequence(2)));
    // With more than two members ruled out, and repeated or unknown keys refused in the loop,
    // filling both slots means exactly one tag and one content, in either order.
    std::optional<BufferedRef> tag, content;
    for (const BufferedMember m : v.members()) {
        // An unknown key also selects tag here, but the next test returns before the slot is
        // touched.
        auto& slot = m.key == d.tag ? tag : (m.key == d.content ? content : tag);
        if (m.key != d.tag && m.key != d.content) {
            const std::string_view keys[] = {d.tag, d.content};
            return core::fail(unknown_field(m.key, keys));
        }
        if (slot) return core::fail(duplicate_field(m.key));
        slot = m.value;
    }
    if (!tag) return core::fail(missing_field(d.tag));
    if (!content) return core::fail(missing_field(d.content));
    TOVEK_TRY(const std::size_t variant, buffered_tag(*tag, d, d.unit_object_tag));
    return d.variants[variant].read_buffered(*content, out);
}

JsonStatus read_adjacently_tagged(Cursor& c, const AdjacentDesc& d, void* out) {
    const int ch = c.peek();
    if (ch == '{') {
        TOVEK_TRY_STATUS(c.enter_container());
        // The body's status passes through close_object even on failure, because a container was
        // entered above.
        return c.close_object(object_body(c, d, out));
    }
    if (ch == '[') {
        TOVEK_TRY_STATUS(c.enter_container());
        return c.close_array(array_body(c, d, out));
    }
    return core::fail(c.invalid_type_at_peek("adjacently tagged enum " + std::string(d.name)));
}

}  // namespace tovek::json
