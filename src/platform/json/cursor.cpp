/*
 * Reads JSON straight out of a text held in memory, moving one byte offset, pos_, forward through
 * it. The container methods work as a protocol: enter_container() takes the opening bracket,
 * next_element() or next_key() is asked before each item, and close_array() or close_object()
 * takes the closing bracket and gives the nesting level back. Strings and numbers come back as
 * views, into the text where possible and otherwise into the shared buffer scratch_. skip_value()
 * drives the same steps without building a value. Line and column are not tracked on the way; they
 * are worked out from an offset when an error is made.
 */
#include "platform/json/cursor.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovek::json {

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is no hex digit, which read_hex4 turns into an InvalidEscape error.
int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Index of the first byte at or after i that is a quote, a backslash, a
// control byte or non-ASCII; n when there is none.
std::size_t scan_plain(const char* s, std::size_t i, std::size_t n) noexcept {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    // Whole blocks only, so a load never reads beyond n; the last 0 to 15 bytes go through the
    // plain loop below, which does the whole scan where SSE2 is absent.
    while (i + 16 <= n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // The signed compare flags bytes below 0x20 and every byte >= 0x80.
        const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                                       _mm_cmplt_epi8(x, space));
        const int mask = _mm_movemask_epi8(m);
        // Bit k of the mask stands for byte i + k, so the lowest set bit is the earliest stop: a
        // mask of 0x50 has bits 4 and 6 set and gives i + 4.
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        i += 16;
    }
#endif
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Must stop at the same bytes as the vector loop, or the result would depend on where a
        // byte falls in the text. 0x7F is plain in both.
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return i;
        ++i;
    }
    return n;
}

// Checks the UTF-8 sequence that starts with s[0] (a byte >= 0x80).
// Returns its length, or 0 with `bad` = the index of the byte that shows it
// is not UTF-8, or 0 with `bad` = avail when the text ends inside it.
std::size_t utf8_sequence(const unsigned char* s, std::size_t avail, std::size_t& bad) noexcept {
    const unsigned char b = s[0];
    std::size_t need;
    // The range for the second byte only. Some lead bytes narrow it below, since that is where
    // overlong forms, surrogates and values above U+10FFFF show.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        if (b == 0xE0) lo = 0xA0;   // no overlong forms
        if (b == 0xED) hi = 0x9F;   // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0) lo = 0x90;   // no overlong forms
        if (b == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
    } else {
        bad = 0;
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        // Tested before each read, so s[k] stays inside the text. A wrong byte found earlier wins
        // over the missing end: E2 41 gives bad = 1, while E2 82 at the end of the text gives bad
        // = avail = 2.
        if (k >= avail) {
            bad = avail;
            return 0;
        }
        const unsigned char c = s[k];
        if (c < lo || c > hi) {
            bad = k;
            return 0;
        }
        // Bytes after the second take the full continuation range whatever the lead byte was.
        lo = 0x80;
        hi = 0xBF;
    }
    return need + 1;
}

// Encodes one code point in one to four bytes: U+20AC becomes E2 82 AC. It does not check for
// surrogates or for values above U+10FFFF; read_string_slow() rejects lone surrogates and joins
// pairs before it calls this.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

Cursor::Position Cursor::position_at(std::size_t point) const noexcept {
    point = std::min(point, text_.size());
    const char* s = text_.data();
    std::uint32_t line = 1;
    std::size_t line_start = 0;
    const char* p = s;
    const char* end = s + point;
    while (p < end) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!nl) break;
        p = static_cast<const char*>(nl) + 1;
        ++line;
        line_start = static_cast<std::size_t>(p - s);
    }
    return {line, static_cast<std::uint32_t>(point - line_start)};
}

namespace {
// Overwrites a position the error already has; attach_position() is the variant that keeps it.
JsonError positioned(const Cursor& c, JsonError e, std::size_t point) {
    const auto p = c.position_at(point);
    e.set_position(p.line, p.column);
    return e;
}
}  // namespace

// Reports the byte at pos_ as if it had been consumed, hence the + 1: an unexpected first byte of
// the text is at column 1. At the end of the text the point is clamped to the text's size.
JsonError Cursor::error_at_peek(Syntax s) const { return error_at_peek(syntax_error(s)); }
JsonError Cursor::error_at_peek(JsonError e) const {
    return positioned(*this, std::move(e), std::min(pos_ + 1, text_.size()));
}
// For callers that have already moved pos_ past the offending bytes: nothing is added to the
// offset.
JsonError Cursor::error_here(Syntax s) const { return error_here(syntax_error(s)); }
JsonError Cursor::error_here(JsonError e) const { return positioned(*this, std::move(e), pos_); }
// An error that was given its position deeper down keeps it, since that place is more exact than
// the current pos_.
JsonError Cursor::attach_position(JsonError e) const {
    if (e.has_position()) return e;
    return positioned(*this, std::move(e), pos_);
}

// A container is refused once a single level is left: with depth_left_ at 3, two nested containers
// open and the third fails. On failure neither the depth nor pos_ changes, so the error points at
// the bracket. Each success needs a matching leave_container().
JsonStatus Cursor::enter_container() {
    if (depth_left_ <= 1) return core::fail(error_at_peek(Syntax::RecursionLimitExceeded));
    --depth_left_;
    ++pos_;
    return core::ok_unit;
}

// True means that a value is due at the cursor; false means that ']' is next, and it is left there
// for the caller to consume. `first` must be true only directly after the opening bracket, where
// no comma is expected.
JsonResult<bool> Cursor::next_element(bool first) {
    const int c = peek();
    if (c == kEnd) return core::fail(error_at_peek(Syntax::EofList));
    if (c == ']') return false;
    if (first) return true;
    if (c != ',') return core::fail(error_at_peek(Syntax::ExpectedCommaOrBracket));
    ++pos_;
    // Looks beyond the comma so that "[1,]" fails as a trailing comma and "[1," as a missing
    // value, whereas "[1" fails above as an unfinished list.
    const int d = peek();
    if (d == ']') return core::fail(error_at_peek(Syntax::TrailingComma));
    if (d == kEnd) return core::fail(error_at_peek(Syntax::EofValue));
    return true;
}

// Works as next_element() does, but true also means that the key's opening quote has been
// consumed. The caller must go on with read_string() or skip_string(), then expect_colon().
JsonResult<bool> Cursor::next_key(bool first) {
    int c = peek();
    if (c == kEnd) return core::fail(error_at_peek(Syntax::EofObject));
    if (c == '}') return false;
    if (!first) {
        if (c != ',') return core::fail(error_at_peek(Syntax::ExpectedCommaOrBrace));
        ++pos_;
        c = peek();
        if (c == '}') return core::fail(error_at_peek(Syntax::TrailingComma));
        if (c == kEnd) return core::fail(error_at_peek(Syntax::EofValue));
    }
    if (c != '"') return core::fail(error_at_peek(Syntax::KeyMustBeString));
    ++pos_;
    return true;
}

JsonStatus Cursor::expect_colon() {
    const int c = peek();
    if (c == kEnd) return core::fail(error_at_peek(Syntax::EofObject));
    if (c != ':') return core::fail(error_at_peek(Syntax::ExpectedColon));
    ++pos_;
    return core::ok_unit;
}

// Also meets objects whose body stopped early, so what stands in place of '}' decides the error.
// Any comma here counts as a trailing one; end_array() looks one byte further before it says so.
JsonStatus Cursor::end_object() {
    const int c = peek();
    if (c == '}') {
        ++pos_;
        return core::ok_unit;
    }
    if (c == kEnd) return core::fail(error_at_peek(Syntax::EofObject));
    if (c == ',') return core::fail(error_at_peek(Syntax::TrailingComma));
    return core::fail(error_at_peek(Syntax::TrailingCharacters));
}

JsonStatus Cursor::end_array() {
    const int c = peek();
    if (c == ']') {
        ++pos_;
        return core::ok_unit;
    }
    if (c == kEnd) return core::fail(error_at_peek(Syntax::EofList));
    if (c == ',') {
        ++pos_;
        if (peek() == ']') return core::fail(error_at_peek(Syntax::TrailingComma));
        return core::fail(error_at_peek(Syntax::TrailingCharacters));
    }
    return core::fail(error_at_peek(Syntax::TrailingCharacters));
}

// The end is read and the level given back even when the body failed, so the depth stays balanced
// for a caller that carries on. The body's error takes precedence over one from the end. If it has
// no position yet, it gets the one reached after end_object(), which is past the '}' if that was
// there.
JsonStatus Cursor::close_object(JsonStatus body) {
    JsonStatus end = end_object();
    leave_container();
    if (!body.ok()) return core::fail(attach_position(std::move(body).error()));
    return end;
}

JsonStatus Cursor::close_array(JsonStatus body) {
    JsonStatus end = end_array();
    leave_container();
    if (!body.ok()) return core::fail(attach_position(std::move(body).error()));
    return end;
}

// Expects pos_ just after the opening quote and leaves it just after the closing one. A string
// without escapes is returned as a view into the text, with no copy. The first backslash hands
// over to read_string_slow(), whose view points into scratch_ and holds only until the next string
// with an escape is read. A caller that keeps the string must copy it.
JsonResult<std::string_view> Cursor::read_string() {
    const char* s = text_.data();
    const std::size_t n = text_.size();
    const std::size_t start = pos_;
    std::size_t i = start;
    for (;;) {
        i = scan_plain(s, i, n);
        if (i >= n) {
            pos_ = n;
            return core::fail(error_at_peek(Syntax::EofString));
        }
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"') {
            pos_ = i + 1;
            return std::string_view(s + start, i - start);
        }
        if (c == '\\') return read_string_slow(start, i);
        if (c < 0x20) {
            pos_ = i;
            return core::fail(error_at_peek(Syntax::ControlCharacter));
        }
        auto len = checked_utf8(i);
        if (!len.ok()) return core::fail(std::move(len).error());
        i += *len;
    }
}

// Returns the length of the multibyte sequence at i without moving pos_; on failure pos_ is moved
// to where the error lies.
JsonResult<std::size_t> Cursor::checked_utf8(std::size_t i) {
    std::size_t bad = 0;
    const std::size_t len =
        utf8_sequence(reinterpret_cast<const unsigned char*>(text_.data() + i), text_.size() - i, bad);
    if (len != 0) return len;
    // utf8_sequence() sets bad to the bytes available when the text ends inside a sequence, so the
    // sum reaches the text's size just in that case. That is an unfinished string, not invalid
    // UTF-8.
    if (i + bad >= text_.size()) {
        pos_ = text_.size();
        return core::fail(error_at_peek(Syntax::EofString));
    }
    // Just after the byte that shows the text is not UTF-8.
    pos_ = i + bad;
    return core::fail(error_at_peek(Syntax::InvalidUnicodeCodePoint));
}

// The string from `start`; bytes [start, run_end) are plain and copied as
// they stand.
JsonResult<std::string_view> Cursor::read_string_slow(std::size_t start, std::size_t run_end) {
    const char* s = text_.data();
    const std::size_t n = text_.size();
    // Replaces whatever an earlier string left in the buffer, which ends the life of the view
    // returned for it.
    scratch_.assign(s + start, run_end - start);
    std::size_t i = run_end;
    // Only builds the error; pos_ is set separately at each use. The points are chosen to match
    // read_string(): a control byte at i is reported at i + 1 on both paths.
    const auto fail_at = [&](Syntax code, std::size_t point) -> JsonError {
        return positioned(*this, syntax_error(code), std::min(point, n));
    };
    // Four hex digits at j; -1 with `err` set on failure.
    const auto read_hex4 = [&](std::size_t j, JsonError& err) -> long {
        long v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            if (j + k >= n) {
                pos_ = n;
                err = fail_at(Syntax::EofString, n);
                return -1;
            }
            const int h = hex_value(s[j + k]);
            if (h < 0) {
                pos_ = j + k + 1;
                err = fail_at(Syntax::InvalidEscape, j + k + 1);
                return -1;
            }
            v = v * 16 + h;
        }
        return v;
    };
    for (;;) {
        const std::size_t j = scan_plain(s, i, n);
        scratch_.append(s + i, j - i);
        i = j;
        if (i >= n) {
            pos_ = n;
            return core::fail(fail_at(Syntax::EofString, n));
        }
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"') {
            pos_ = i + 1;
            return std::string_view(scratch_);
        }
        if (c < 0x20) {
            pos_ = i;
            return core::fail(fail_at(Syntax::ControlCharacter, i + 1));
        }
        if (c >= 0x80) {
            auto len = checked_utf8(i);
            if (!len.ok()) return core::fail(std::move(len).error());
            scratch_.append(s + i, *len);
            i += *len;
            continue;
        }
        // Backslash.
        if (i + 1 >= n) {
            pos_ = n;
            return core::fail(fail_at(Syntax::EofString, n));
        }
        const char e = s[i + 1];
        switch (e) {
            case '"': scratch_.push_back('"'); i += 2; continue;
            case '\\': scratch_.push_back('\\'); i += 2; continue;
            case '/': scratch_.push_back('/'); i += 2; continue;
            case 'b': scratch_.push_back('\b'); i += 2; continue;
            case 'f': scratch_.push_back('\f'); i += 2; continue;
            case 'n': scratch_.push_back('\n'); i += 2; continue;
            case 'r': scratch_.push_back('\r'); i += 2; continue;
            case 't': scratch_.push_back('\t'); i += 2; continue;
            // Leaves the switch for the code below it; the other valid escapes are complete after
            // two bytes and continue the outer loop.
            case 'u': break;
            default:
                pos_ = i + 2;
                return core::fail(fail_at(Syntax::InvalidEscape, i + 2));
        }
        JsonError err;
        const long hi = read_hex4(i + 2, err);
        if (hi < 0) return core::fail(std::move(err));
        // Past the backslash, the 'u' and four digits.
        i += 6;
        std::uint32_t cp = static_cast<std::uint32_t>(hi);
        // The second half of a surrogate pair cannot come first.
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            pos_ = i;
            return core::fail(fail_at(Syntax::LoneLeadingSurrogate, i));
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i >= n) {
                pos_ = n;
                return core::fail(fail_at(Syntax::EofString, n));
            }
            if (s[i] != '\\') {
                pos_ = i + 1;
                return core::fail(fail_at(Syntax::UnexpectedEndOfHexEscape, i + 1));
            }
            if (i + 1 >= n) {
                pos_ = n;
                return core::fail(fail_at(Syntax::EofString, n));
            }
            if (s[i + 1] != 'u') {
                pos_ = i + 2;
                return core::fail(fail_at(Syntax::UnexpectedEndOfHexEscape, i + 2));
            }
            const long lo = read_hex4(i + 2, err);
            if (lo < 0) return core::fail(std::move(err));
            i += 6;
            if (lo < 0xDC00 || lo > 0xDFFF) {
                pos_ = i;
                return core::fail(fail_at(Syntax::LoneLeadingSurrogate, i));
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(lo) - 0xDC00);
        }
        append_utf8(scratch_, cp);
    }
}

// Starts at the sign or first digit and takes the longest number it can. What follows is not
// looked at, so in "12x" it returns 12 and leaves the 'x' for the next step to reject.
JsonResult<Number> Cursor::read_number() {
    const char* s = text_.data();
    const std::size_t n = text_.size();
    const std::size_t start = pos_;
    std::size_t i = start;
    const auto fail_at = [&](Syntax code, std::size_t point) -> JsonError {
        // Unlike the helper of the same name in read_string_slow(), this one also moves pos_ to
        // the reported point.
        pos_ = std::min(point, n);
        return positioned(*this, syntax_error(code), pos_);
    };
    bool negative = false;
    if (i < n && s[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= n) return core::fail(fail_at(Syntax::EofValue, n));
    std::uint64_t mantissa = 0;
    bool overflow = false;
    if (s[i] == '0') {
        ++i;
        // A zero may not be followed by another digit: "01" fails at its second digit, while "0",
        // "0.5" and "0e1" go on. The mantissa stays 0.
        if (i < n && is_digit(s[i])) return core::fail(fail_at(Syntax::InvalidNumber, i + 1));
    } else if (s[i] >= '1' && s[i] <= '9') {
        // Up to 19 digits cannot overflow; count the rest with checks.
        const std::size_t fast_end = std::min(n, i + 19);
        while (i < fast_end && is_digit(s[i])) mantissa = mantissa * 10 + static_cast<std::uint64_t>(s[i++] - '0');
        // A twentieth digit may still fit: 18446744073709551615 does, and 18446744073709551616
        // overflows in the addition. After an overflow the digits are still consumed, so that
        // num.text covers the whole number.
        while (i < n && is_digit(s[i])) {
            if (!overflow) {
                std::uint64_t next;
                if (__builtin_mul_overflow(mantissa, 10u, &next) ||
                    __builtin_add_overflow(next, static_cast<std::uint64_t>(s[i] - '0'), &next)) {
                    overflow = true;
                } else {
                    mantissa = next;
                }
            }
            ++i;
        }
    } else {
        return core::fail(fail_at(Syntax::InvalidNumber, i + 1));
    }
    bool is_float = false;
    if (i < n && s[i] == '.') {
        // Fraction and exponent are only checked for form, with at least one digit required in
        // each. No floating-point value is computed here.
        is_float = true;
        ++i;
        if (i >= n) return core::fail(fail_at(Syntax::EofValue, n));
        if (!is_digit(s[i])) return core::fail(fail_at(Syntax::InvalidNumber, i + 1));
        while (i < n && is_digit(s[i])) ++i;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        is_float = true;
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        if (i >= n) return core::fail(fail_at(Syntax::EofValue, n));
        if (!is_digit(s[i])) return core::fail(fail_at(Syntax::InvalidNumber, i + 1));
        while (i < n && is_digit(s[i])) ++i;
    }
    pos_ = i;
    Number num;
    num.text = std::string_view(s + start, i - start);
    if (is_float || overflow) {
        // No numeric field is set for this kind; the digits remain in num.text. Integers too large
        // for 64 bits come this way as well.
        num.kind = NumberKind::Float;
    } else if (!negative) {
        num.kind = NumberKind::Unsigned;
        num.unsigned_value = mantissa;
    } else if (mantissa != 0 && mantissa <= (std::uint64_t{1} << 63)) {
        // For "-5" the mantissa is 5 and ~(5 - 1) is the bit pattern of -5. For a mantissa of 2^63
        // the same step gives INT64_MIN.
        num.kind = NumberKind::Negative;
        // -(mantissa) without negating INT64_MIN.
        num.negative_value = static_cast<std::int64_t>(~(mantissa - 1));
    } else {
        num.kind = NumberKind::Float;  // "-0" and magnitudes beyond 2^63
    }
    return num;
}

// The caller has chosen the word by its first letter and consumed that letter, so the comparison
// starts at index 1. A wrong byte is consumed before it is reported, which is why error_here() is
// used: "nulx" fails at offset 4.
JsonStatus Cursor::read_literal_rest(std::string_view word) {
    for (std::size_t k = 1; k < word.size(); ++k) {
        if (pos_ >= text_.size()) return core::fail(error_at_peek(Syntax::EofValue));
        const char c = text_[pos_++];
        if (c != word[k]) return core::fail(error_here(Syntax::ExpectedIdent));
    }
    return core::ok_unit;
}

// Builds the error for a value of the wrong type. Scalars are read in full first, so the message
// can name what was found, and a syntax error inside the value is reported in place of the type
// mismatch. The position is then the one after the value.
JsonError Cursor::invalid_type_at_peek(std::string_view expected) {
    const int c = peek();
    switch (c) {
        case kEnd: return error_at_peek(Syntax::EofValue);
        case 'n': {
            ++pos_;
            auto r = read_literal_rest("null");
            if (!r.ok()) return std::move(r).error();
            return error_here(invalid_type(Found::null(), expected));
        }
        case 't':
        case 'f': {
            ++pos_;
            auto r = read_literal_rest(c == 't' ? "true" : "false");
            if (!r.ok()) return std::move(r).error();
            return error_here(invalid_type(Found::boolean_of(c == 't'), expected));
        }
        case '"': {
            ++pos_;
            auto r = read_string();
            if (!r.ok()) return std::move(r).error();
            return error_here(invalid_type(Found::string_of(*r), expected));
        }
        // Containers are not entered: the cursor stays on the bracket, and the position does not
        // count it.
        case '[': return error_here(invalid_type(Found::sequence(), expected));
        case '{': return error_here(invalid_type(Found::map(), expected));
        default: break;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
        auto r = read_number();
        if (!r.ok()) return std::move(r).error();
        // Describing the number can fail too; that error then replaces the type mismatch and is
        // given the position after the number.
        auto found = r->found();
        if (!found.ok()) return error_here(std::move(found).error());
        return error_here(invalid_type(*found, expected));
    }
    return error_at_peek(Syntax::ExpectedValue);
}

// Goes through read_string(), so bad escapes and invalid UTF-8 fail in skipped strings as well. It
// may overwrite scratch_.
JsonStatus Cursor::skip_string() {
    auto r = read_string();
    if (!r.ok()) return core::fail(std::move(r).error());
    return core::ok_unit;
}

// Checks and passes over one complete value without recursion, so deep nesting grows `stack` and
// not the call stack. In [1,{"a":2}] the outer loop reads 1, the inner loop takes the comma, the
// outer loop opens the object and reads 2, and the inner loop then closes both containers and
// returns. With `limited` the containers count against depth_left_; without it the depth is
// neither checked nor changed.
JsonStatus Cursor::skip_value(bool limited) {
    // One byte per open container: '[' or '{'.
    std::string stack;
    // A failure can leave several containers open at once, so the depth is restored from this copy
    // and not level by level.
    const std::uint8_t depth_at_start = depth_left_;
    const auto fail = [&](JsonError e) -> JsonStatus {
        depth_left_ = depth_at_start;
        return core::fail(std::move(e));
    };
    const auto open = [&]() -> JsonStatus {
        if (limited) return enter_container();
        ++pos_;
        return core::ok_unit;
    };
    for (;;) {
        // A value is due.
        int c = peek();
        bool value_done = true;
        switch (c) {
            case kEnd: return fail(error_at_peek(Syntax::EofValue));
            case '[': {
                const char bracket = static_cast<char>(c);
                if (auto r = open(); !r.ok()) return fail(std::move(r).error());
                stack.push_back(bracket);
                auto more = next_element(true);
                if (!more.ok()) return fail(std::move(more).error());
                if (*more) {
                    value_done = false;
                } else {
                    // An empty array: next_element() left the ']' in place. The array is now a
                    // finished value itself, so value_done stays true and the closing loop runs
                    // for its parent.
                    ++pos_;
                    stack.pop_back();
                    if (limited) leave_container();
                }
                break;
            }
            case '{': {
                if (auto r = open(); !r.ok()) return fail(std::move(r).error());
                stack.push_back('{');
                auto more = next_key(true);
                if (!more.ok()) return fail(std::move(more).error());
                if (*more) {
                    if (auto k = skip_string(); !k.ok()) return fail(std::move(k).error());
                    if (auto col = expect_colon(); !col.ok()) return fail(std::move(col).error());
                    value_done = false;
                } else {
                    ++pos_;
                    stack.pop_back();
                    if (limited) leave_container();
                }
                break;
            }
            case '"':
                ++pos_;
                if (auto r = skip_string(); !r.ok()) return fail(std::move(r).error());
                break;
            case 'n':
            case 't':
            case 'f': {
                ++pos_;
                const std::string_view word = c == 'n' ? "null" : c == 't' ? "true" : "false";
                if (auto r = read_literal_rest(word); !r.ok()) return fail(std::move(r).error());
                break;
            }
            default:
                if (c == '-' || (c >= '0' && c <= '9')) {
                    if (auto r = read_number(); !r.ok()) return fail(std::move(r).error());
                    break;
                }
                return fail(error_at_peek(Syntax::ExpectedValue));
        }
        // A container was opened and its first item is due; for an object, the key and colon have
        // already been read.
        if (!value_done) continue;
        // A value ended: close every container that ends here.
        for (;;) {
            // Nothing encloses the value that just ended, so it was the one to skip. A lone scalar
            // returns here on the first pass.
            if (stack.empty()) return core::ok_unit;
            if (stack.back() == '[') {
                auto more = next_element(false);
                if (!more.ok()) return fail(std::move(more).error());
                // Leaves only the closing loop: the comma is consumed and the outer loop reads the
                // next element.
                if (*more) break;
            } else {
                auto more = next_key(false);
                if (!more.ok()) return fail(std::move(more).error());
                if (*more) {
                    if (auto k = skip_string(); !k.ok()) return fail(std::move(k).error());
                    if (auto col = expect_colon(); !col.ok()) return fail(std::move(col).error());
                    break;
                }
            }
            ++pos_;  // the closing bracket
            stack.pop_back();
            if (limited) leave_container();
        }
    }
}

// To be called after the top-level value: anything that peek() still finds, such as the second
// value in "1 2", is an error.
JsonStatus Cursor::finish_document() {
    if (peek() == kEnd) return core::ok_unit;
    return core::fail(error_at_peek(Syntax::TrailingCharacters));
}

}  // namespace tovek::json
