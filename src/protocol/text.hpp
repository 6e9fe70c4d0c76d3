#pragma once
// Character rules shared by the texts that game messages carry. Texts are
// checked and kept as received; making them inert for display is the job of
// whoever shows them.

#include <cstddef>
#include <string_view>

namespace tovek::protocol {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view bytes) noexcept;

// A character below 32 or from 127 to 159. Only meaningful on valid UTF-8.
bool is_control(char32_t c) noexcept;
// The Unicode White_Space set.
bool is_white_space(char32_t c) noexcept;

// Whether a valid UTF-8 text holds a control character.
bool contains_control(std::string_view utf8) noexcept;
// Whether a valid UTF-8 text holds a character of the White_Space set.
bool contains_white_space(std::string_view utf8) noexcept;

// Decodes the character at `pos` of a valid UTF-8 text and advances `pos`.
char32_t next_char(std::string_view utf8, std::size_t& pos) noexcept;

}  // namespace tovek::protocol
