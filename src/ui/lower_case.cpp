/*
 * Lower-cases UTF-8 by going through UTF-16, where ICU does the case mapping, and back again. Pure
 * ASCII skips ICU altogether. When an ICU step reports failure the text is returned unchanged, so
 * callers get a string in every case and no error to handle.
 */
#include "ui/lower_case.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>

namespace tovek::ui {

namespace {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string lower_case(std::string_view text) {
    if (is_ascii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    // UTF-16 never needs more units than UTF-8 has bytes.
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t wide_length = 0;
    std::u16string wide(text.size(), u'\0');
    u_strFromUTF8WithSub(wide.data(), static_cast<std::int32_t>(wide.size()), &wide_length, text.data(),
                         static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return std::string(text);
    // Lower-casing can lengthen text: U+0130 becomes "i" and a combining dot, two units from one.
    // Three units for each input unit leave ample room.
    std::u16string lowered(wide.size() * 3 + 1, u'\0');
    status = U_ZERO_ERROR;
    const std::int32_t lowered_length = u_strToLower(lowered.data(), static_cast<std::int32_t>(lowered.size()),
                                                     wide.data(), wide_length, "", &status);
    if (U_FAILURE(status)) return std::string(text);
    // One UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair needs four for its two
    // units. The extra byte leaves room for the terminator.
    std::string out(static_cast<std::size_t>(lowered_length) * 3 + 1, '\0');
    std::int32_t out_length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &out_length, lowered.data(), lowered_length,
                &status);
    if (U_FAILURE(status)) return std::string(text);
    // Cuts off the unused tail, which would otherwise stay in the string as zero bytes.
    out.resize(static_cast<std::size_t>(out_length));
    return out;
}

}  // namespace tovek::ui
