/*
 * Trims, splits and re-encodes UTF-8 text through ICU. Trimming and splitting return views into
 * the caller's text, which must outlive them, and treat malformed bytes as ordinary characters;
 * re-encoding returns a new string with such bytes replaced.
 */
#include "frontend/unicode_lower.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace tovek::frontend {

std::string_view trim_white_space(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t begin = 0;
    std::int32_t end = static_cast<std::int32_t>(text.size());
    while (begin < end) {
        std::int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(s, next, end, c);
        // ICU gives a negative value for a malformed sequence. Only `next` has moved by then, so
        // the character that stops the loop is kept.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::vector<std::string_view> white_space_words(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::vector<std::string_view> words;
    std::int32_t start = -1;  // of the word being read
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t at = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        const bool space = c >= 0 && u_isUWhiteSpace(c);
        if (space && start >= 0) {
            // The word ends at `at`, because `i` is already past the space: in "ab c" the space is
            // read with at = 2 and i = 3.
            words.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
            start = -1;
        } else if (!space && start < 0) {
            start = at;
        }
    }
    if (start >= 0) words.push_back(text.substr(static_cast<std::size_t>(start)));
    return words;
}

std::string valid_utf8(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t wide_length = 0;
    // UTF-16 never needs more units than the UTF-8 had bytes, so this size is enough.
    std::u16string wide(text.size(), u'\0');
    u_strFromUTF8WithSub(wide.data(), static_cast<std::int32_t>(wide.size()), &wide_length, text.data(),
                         static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    // One UTF-16 unit becomes at most 3 bytes, and the extra one leaves room for a terminator.
    std::string out(static_cast<std::size_t>(wide_length) * 3 + 1, '\0');
    std::int32_t out_length = 0;
    // A completely filled `wide` leaves a not-terminated warning, which U_FAILURE does not count;
    // it is cleared before the second conversion.
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &out_length, wide.data(), wide_length, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(out_length));
    return out;
}

}  // namespace tovek::frontend
