/*
 * Checks UTF-8 and classifies its characters. is_utf8 is the gate: next_char and the searches
 * built on it decode without validating, so their answers mean something only for text that has
 * passed it. The searches walk whole characters and stop at the first match.
 */
#include "protocol/text.hpp"

#include <cstdint>

namespace tovek::protocol {

bool is_utf8(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
        // 0x80 to 0xBF cannot start a character, and 0xC0 and 0xC1 could only begin overlong forms
        // of ASCII, so all of them fall through to the refusal.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;  // overlong
            if (b == 0xED) hi = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;  // overlong
            if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // Must precede the reads of the following bytes, or a sequence cut off at the end would be
        // read past the text.
        if (n - i < len) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

// Needs pos below the text's size, as the lead byte is read unconditionally.
char32_t next_char(std::string_view utf8, std::size_t& pos) noexcept {
    const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::uint8_t b = p[pos];
    if (b < 0x80) {
        ++pos;
        return b;
    }
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (pos + len > utf8.size()) len = utf8.size() - pos;  // only on invalid input
    // The mask strips the length bits from the lead byte: E2 82 AC has length 3, keeps 0x02, then
    // becomes 0x82 and finally 0x20AC.
    char32_t c = b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (p[pos + k] & 0x3F);
    pos += len;
    return c;
}

bool is_control(char32_t c) noexcept { return c < 32 || (c >= 127 && c <= 159); }

bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

namespace {

// Testing decoded characters rather than bytes matters: a continuation byte such as 0x85 would
// otherwise pass for a control character. Empty text gives false.
template <class Pred>
bool any_char(std::string_view utf8, Pred pred) noexcept {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (pred(next_char(utf8, pos))) return true;
    }
    return false;
}

}  // namespace

bool contains_control(std::string_view utf8) noexcept { return any_char(utf8, is_control); }
bool contains_white_space(std::string_view utf8) noexcept { return any_char(utf8, is_white_space); }

}  // namespace tovek::protocol
