/*
 * Looks at the next character and either enters the container or picks the error that tells ended
 * text from a wrong kind of value.
 */
#include "platform/json/kit/forms.hpp"

namespace tovek::json::detail {

JsonStatus enter_text_container(Cursor& c, char bracket, std::string_view expected) {
    const int ch = c.peek();
    if (ch == static_cast<unsigned char>(bracket)) return c.enter_container();
    if (ch == Cursor::kEnd) return core::fail(c.error_at_peek(Syntax::EofValue));
    return core::fail(c.invalid_type_at_peek(expected));
}

JsonStatus enter_text_array_of_length(Cursor& c, std::uint64_t n) {
    // Tested before the call below, whose expected-text argument is built even when the bracket
    // matches.
    if (c.peek() == '[') return c.enter_container();
    return enter_text_container(c, '[', expect::array_of_length(n));
}

}  // namespace tovek::json::detail
