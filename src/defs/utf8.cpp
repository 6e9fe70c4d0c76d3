/*
 * Turns UTF-8 bytes into code points one character at a time and sorts code points by range. The
 * boundary test and the whole-text check both rest on decode, and none of the functions keeps
 * state between calls.
 */
#include "defs/utf8.hpp"

namespace tovek::defs::utf8 {

Decoded decode(std::string_view text, std::size_t at) noexcept {
    // Through unsigned char, because a plain char may be signed and a byte such as 0xC3 would then
    // compare as negative.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(at);
    const Decoded invalid{b0, 1, false};
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t n;
    char32_t cp;
    char32_t min;
    // 0x80 to 0xC1 match no branch: they are continuation bytes or could only begin an overlong
    // form.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return invalid;
    }
    // Needs `at` below the size, or the subtraction wraps and the reads below pass the end.
    if (text.size() - at < n) return invalid;
    for (std::size_t i = 1; i < n; ++i) {
        const unsigned char b = byte(at + i);
        if ((b & 0xC0) != 0x80) return invalid;
        cp = (cp << 6) | (b & 0x3F);
    }
    // E0 80 80 gives 0, below its minimum 0x800, so it is refused as overlong; F4 90 80 80 gives
    // 0x110000, past the last code point.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid;
    return {cp, n, true};
}

bool is_boundary(std::string_view text, std::size_t at) noexcept {
    if (at > text.size()) return false;
    // Only a lead byte starts a well-formed sequence, so a sequence that
    // starts up to three bytes back and reaches past `at` is the only way
    // for `at` to fall inside a character.
    for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
        const auto d = decode(text, at - back);
        // For C3 A9 and `at` 1, one step back decodes two bytes, which reach past `at`.
        if (d.valid && d.size > back) return false;
    }
    return true;
}

bool is_white_space(char32_t c) noexcept {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
        case 0x20: case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

bool acts_on_terminal(char32_t c) noexcept {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool is_valid(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decode(text, at);
        if (!d.valid) return false;
        at += d.size;
    }
    return true;
}

}  // namespace tovek::defs::utf8
