#pragma once
// A small UTF-8 decoder for the text rules of this library. Texts reach us
// as bytes; a byte that does not start a well-formed sequence is reported as
// a one-byte character of its own, so callers never loop forever and never
// read past the end.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovek::defs::utf8 {

struct Decoded {
    char32_t cp;        // the character, or the byte itself when not valid
    std::size_t size;   // bytes consumed, at least 1
    bool valid;
};

// Decodes the character that starts at `at` (which must be below the size).
Decoded decode(std::string_view text, std::size_t at) noexcept;

// True when `at` lies within the text (or at its end) and not inside a
// well-formed multi-byte character. A stray byte is a character of its own.
bool is_boundary(std::string_view text, std::size_t at) noexcept;

// True when every character of the text is well-formed.
bool is_valid(std::string_view text) noexcept;

// The Unicode White_Space property.
bool is_white_space(char32_t c) noexcept;

// Characters that act on a terminal instead of showing: C0 and C1 controls,
// DEL, and the bidirectional overrides and isolates that reorder the rest of
// a line. Outside text printed to a log escapes them.
bool acts_on_terminal(char32_t c) noexcept;

}  // namespace tovek::defs::utf8
