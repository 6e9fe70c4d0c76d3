/*
 * Reads a single scalar at the cursor into a C++ value. The peeked byte settles the form before
 * anything is consumed, so a value of another kind is still unread when its error is built.
 * Numbers are first classified by the cursor and then tested against the caller's range or
 * converted. Errors found at that stage carry no position of their own, so error_here adds one. A
 * value that is not null makes read_null answer false instead of failing.
 */
#include "platform/json/scalar.hpp"

namespace tovek::json {

namespace {
bool starts_number(int b) noexcept { return b == '-' || (b >= '0' && b <= '9'); }
}  // namespace

JsonResult<bool> read_bool(Cursor& c) {
    const int b = c.peek();
    if (b == 't' || b == 'f') {
        c.consume();
        // The whole word is passed although its first letter is already consumed.
        TOVEK_TRY_STATUS(c.read_literal_rest(b == 't' ? "true" : "false"));
        return b == 't';
    }
    return core::fail(c.invalid_type_at_peek(expect::boolean));
}

JsonResult<std::uint64_t> read_unsigned(Cursor& c, std::uint64_t max, std::string_view expected) {
    if (!starts_number(c.peek())) return core::fail(c.invalid_type_at_peek(expected));
    TOVEK_TRY(const Number n, c.read_number());
    switch (n.kind) {
        case NumberKind::Unsigned:
            if (n.unsigned_value <= max) return n.unsigned_value;
            return core::fail(c.error_here(invalid_value(Found::unsigned_of(n.unsigned_value), expected)));
        case NumberKind::Negative:
            return core::fail(c.error_here(invalid_value(Found::negative_of(n.negative_value), expected)));
        case NumberKind::Float: break;
    }
    // Describing a float literal converts it to float64, which can itself fail: with max 255, 256
    // is an invalid value and 1.5 an invalid type, but 1e999 reports number out of range.
    auto found = n.found();
    if (!found.ok()) return core::fail(c.error_here(std::move(found).error()));
    return core::fail(c.error_here(invalid_type(*found, expected)));
}

JsonResult<std::int64_t> read_signed(Cursor& c, std::int64_t min, std::int64_t max, std::string_view expected) {
    if (!starts_number(c.peek())) return core::fail(c.invalid_type_at_peek(expected));
    TOVEK_TRY(const Number n, c.read_number());
    switch (n.kind) {
        case NumberKind::Unsigned:
            // The sign of max is tested before the cast: a max of -1 would become 2^64-1 and let
            // every unsigned literal through.
            if (max >= 0 && n.unsigned_value <= static_cast<std::uint64_t>(max)) {
                return static_cast<std::int64_t>(n.unsigned_value);
            }
            return core::fail(c.error_here(invalid_value(Found::unsigned_of(n.unsigned_value), expected)));
        case NumberKind::Negative:
            if (n.negative_value >= min && n.negative_value <= max) return n.negative_value;
            return core::fail(c.error_here(invalid_value(Found::negative_of(n.negative_value), expected)));
        case NumberKind::Float: break;
    }
    auto found = n.found();
    if (!found.ok()) return core::fail(c.error_here(std::move(found).error()));
    return core::fail(c.error_here(invalid_type(*found, expected)));
}

JsonResult<float> read_f32(Cursor& c) {
    if (!starts_number(c.peek())) return core::fail(c.invalid_type_at_peek(expect::f32));
    auto n = c.read_number();
    if (!n.ok()) return core::fail(std::move(n).error());
    // Converted from the literal's own text, not through read_f64, which would round twice.
    auto v = n->to_f32();
    if (!v.ok()) return core::fail(c.error_here(std::move(v).error()));
    return *v;
}

JsonResult<double> read_f64(Cursor& c) {
    if (!starts_number(c.peek())) return core::fail(c.invalid_type_at_peek(expect::f64));
    TOVEK_TRY(const Number n, c.read_number());
    auto v = n.to_f64();
    if (!v.ok()) return core::fail(c.error_here(std::move(v).error()));
    return *v;
}

JsonResult<std::string_view> read_string_view(Cursor& c) {
    if (c.peek() != '"') return core::fail(c.invalid_type_at_peek(expect::string));
    // read_string starts after the opening quote, so the quote is consumed here.
    c.consume();
    return c.read_string();
}

JsonResult<bool> read_null(Cursor& c) {
    if (c.peek() != 'n') return false;
    c.consume();
    TOVEK_TRY_STATUS(c.read_literal_rest("null"));
    return true;
}

}  // namespace tovek::json
