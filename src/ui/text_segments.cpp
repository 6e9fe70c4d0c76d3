/*
 * Runs ICU break iterators directly over the UTF-8 bytes and hands each segment's byte range to a
 * callback, from which the boundary lists and word spans are built. Nothing is kept between calls:
 * each full segmentation opens a new iterator and starts at byte 0, so its cost grows with the
 * whole text even when the offset asked about is near the front. If ICU cannot open the text or
 * create the iterator, the whole text counts as one segment.
 */
#include "ui/text_segments.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

#include "defs/utf8.hpp"

namespace tovek::ui {

namespace {

// The boundaries an ICU iterator of the given kind finds in the text, with
// the kind's rule status of the segment that ends at each.
template <class MakeIterator, class Visit>
void walk_segments(std::string_view text, MakeIterator make, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        utext_close(ut);
        visit(std::size_t{0}, text.size());
        return;
    }
    std::unique_ptr<icu::BreakIterator> it(make(status));
    if (U_FAILURE(status) || !it) {
        utext_close(ut);
        visit(std::size_t{0}, text.size());
        return;
    }
    it->setText(ut, status);
    // Offsets of a UTF-8 UText are byte offsets.
    std::int32_t start = it->first();
    for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        visit(static_cast<std::size_t>(start), static_cast<std::size_t>(end));
    }
    // The iterator goes first, while the text it was set to is still open.
    it.reset();
    utext_close(ut);
}

bool counts_as_word_character(char32_t c) {
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
    // Numbers are told by general category, so "½" counts although it is not alphabetic, while "_"
    // does not.
    const auto category = u_charType(cp);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

}  // namespace

std::vector<std::size_t> grapheme_boundaries(std::string_view text) {
    std::vector<std::size_t> out{0};
    walk_segments(
        text, [](UErrorCode& s) { return icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), s); },
        [&](std::size_t, std::size_t end) { out.push_back(end); });
    // The list ends at the text's size whatever the iterator reported; "e" followed by a two-byte
    // combining accent gives 0 and 3.
    if (out.back() != text.size()) out.push_back(text.size());
    return out;
}

std::size_t next_grapheme_boundary(std::string_view text, std::size_t at) {
    for (const std::size_t b : grapheme_boundaries(text)) {
        if (b > at) return b;
    }
    return text.size();
}

std::size_t previous_grapheme_boundary(std::string_view text, std::size_t at) {
    std::size_t previous = 0;
    for (const std::size_t b : grapheme_boundaries(text)) {
        // Strictly before `at`: with boundaries 0, 3 and 4, an `at` of 3 gives 0 and an `at` of 4
        // gives 3.
        if (b >= at) break;
        previous = b;
    }
    return previous;
}

std::size_t grapheme_boundary_at_or_after(std::string_view text, std::size_t at) {
    if (at == 0 || at >= text.size()) return std::min(at, text.size());
    const auto before = static_cast<unsigned char>(text[at - 1]);
    const auto after = static_cast<unsigned char>(text[at]);
    // In "a\r\n" an offset of 2 falls between CR and LF, so the full segmentation runs and gives
    // 3.
    if (before < 0x80 && after < 0x80 && !(before == '\r' && after == '\n')) return at;
    for (const std::size_t b : grapheme_boundaries(text)) {
        if (b >= at) return b;
    }
    return text.size();
}

std::vector<WordSpan> words(std::string_view text) {
    std::vector<WordSpan> out;
    walk_segments(
        text, [](UErrorCode& s) { return icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), s); },
        [&](std::size_t start, std::size_t end) {
            // One qualifying character accepts the whole segment and ends the scan, so a segment
            // is added at most once. "a, b" gives the spans 0 to 1 and 3 to 4.
            for (std::size_t at = start; at < end;) {
                const defs::utf8::Decoded d = defs::utf8::decode(text, at);
                at += d.size;
                if (d.valid && counts_as_word_character(d.cp)) {
                    out.push_back({start, end});
                    return;
                }
            }
        });
    return out;
}

}  // namespace tovek::ui
