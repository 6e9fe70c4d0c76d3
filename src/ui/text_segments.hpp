#pragma once
// Grapheme-cluster and word boundaries of UTF-8 text, as byte offsets
// (Unicode text segmentation, over ICU).

#include <cstddef>
#include <string_view>
#include <vector>

namespace tovek::ui {

// Every grapheme boundary of the text from 0 to its size, ascending.
std::vector<std::size_t> grapheme_boundaries(std::string_view text);
// The next grapheme boundary after `at` (the size when none) and the one
// before it (0 when none).
std::size_t next_grapheme_boundary(std::string_view text, std::size_t at);
std::size_t previous_grapheme_boundary(std::string_view text, std::size_t at);

// A word: a word-boundary segment holding at least one alphabetic or
// numeric character.
struct WordSpan {
    std::size_t start;
    std::size_t end;
};
std::vector<WordSpan> words(std::string_view text);

}  // namespace tovek::ui

namespace tovek::ui {

// The first grapheme boundary at or after `at` (the size when none). Runs of
// ASCII need no segmentation: between two ASCII characters other than CR LF
// there is always a boundary.
std::size_t grapheme_boundary_at_or_after(std::string_view text, std::size_t at);

}  // namespace tovek::ui
