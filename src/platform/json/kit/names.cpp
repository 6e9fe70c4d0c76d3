/*
 * Turns a JSON name into its position in a table of names, either from text through a cursor or
 * from a value already buffered. Both readers branch on the kind of value and end in one exact,
 * linear comparison against the table. On the text the cursor advances as parts are accepted and
 * errors are placed at the cursor.
 */
#include "platform/json/kit/names.hpp"

#include <cstring>

#include "platform/json/scalar.hpp"

namespace tovek::json {
namespace {

// After the opening quote of a name: the name's index, or "unknown variant"
// positioned just after the string.
JsonResult<std::size_t> text_name_string(Cursor& c, NameSpan names) {
    auto s = c.read_string();
    if (!s.ok()) return core::fail(std::move(s).error());
    const std::size_t i = match_name(names, *s);
    if (i == SIZE_MAX) return core::fail(c.error_here(unknown_variant(*s, names)));
    return i;
}

// The body of a name object after its '{': one member whose value is null,
// then the closing brace.
JsonResult<std::size_t> text_name_object(Cursor& c, NameSpan names) {
    const int ch = c.peek();
    if (ch == Cursor::kEnd) return core::fail(c.error_at_peek(Syntax::EofObject));
    // An empty object has no key to name anything, so it is refused before a key is looked for.
    if (ch == '}') return core::fail(c.error_at_peek(Syntax::ExpectedValue));
    if (ch != '"') return core::fail(c.error_at_peek(Syntax::KeyMustBeString));
    c.consume();
    TOVEK_TRY(const std::size_t i, text_name_string(c, names));
    TOVEK_TRY_STATUS(c.expect_colon());
    TOVEK_TRY(const bool was_null, read_null(c));
    // Only null passes on the text: {"a": {}} fails here, though the buffered reader takes it.
    if (!was_null) return core::fail(c.invalid_type_at_peek(expect::unit));
    const int close = c.peek();
    if (close == '}') {
        c.consume();
        return i;
    }
    if (close == Cursor::kEnd) return core::fail(c.error_at_peek(Syntax::EofObject));
    // A comma ends up here as well, so a second member is refused without being read.
    return core::fail(c.error_at_peek(Syntax::ExpectedValue));
}

}  // namespace

// The first of equal names wins. Lengths are compared before bytes, which keeps memcmp inside both
// views and stops "ab" from matching "abc".
std::size_t match_name(NameSpan names, std::string_view name) noexcept {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].size() == name.size() && std::memcmp(names[i].data(), name.data(), name.size()) == 0) {
            return i;
        }
    }
    return SIZE_MAX;
}

JsonResult<std::size_t> read_name(Cursor& c, NameSpan names) {
    const int ch = c.peek();
    if (ch == '"') {
        c.consume();
        return text_name_string(c, names);
    }
    if (ch == '{') {
        TOVEK_TRY_STATUS(c.enter_container());
        // The result is held, not returned at once, so that leave_container also runs after a
        // failure and stays paired with enter_container.
        auto r = text_name_object(c, names);
        c.leave_container();
        return r;
    }
    if (ch == Cursor::kEnd) return core::fail(c.error_at_peek(Syntax::EofValue));
    return core::fail(c.error_at_peek(Syntax::ExpectedValue));
}

JsonResult<std::size_t> read_name(BufferedRef v, NameSpan names) {
    if (v.kind() == BufferedKind::String) {
        const std::size_t i = match_name(names, v.string());
        if (i == SIZE_MAX) return core::fail(unknown_variant(v.string(), names));
        return i;
    }
    if (v.kind() != BufferedKind::Object) return core::fail(invalid_type(v.found(), expect::string_or_map));
    if (v.size() != 1) return core::fail(invalid_value(Found::map(), expect::map_with_single_key));
    const BufferedRef key = v.first_child();
    const std::size_t i = match_name(names, key.string());
    if (i == SIZE_MAX) return core::fail(unknown_variant(key.string(), names));
    // The children of an object alternate key and value, so the sibling of its only key is the
    // value.
    const BufferedRef value = key.next_sibling();
    const bool unit = value.kind() == BufferedKind::Null ||
                      (value.kind() == BufferedKind::Object && value.size() == 0);
    if (!unit) return core::fail(invalid_type(value.found(), expect::unit));
    return i;
}

}  // namespace tovek::json
