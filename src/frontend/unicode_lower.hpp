#pragma once
// Full Unicode lower-casing of UTF-8 text (invalid sequences become
// U+FFFD); ASCII text takes the short way. Unicode white space: trimming
// and splitting into words.

#include <string>
#include <string_view>
#include <vector>

namespace tovek::frontend {

std::string lower_case(std::string_view text);

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);
// The runs of the text between Unicode white space, in order.
std::vector<std::string_view> white_space_words(std::string_view text);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

}  // namespace tovek::frontend
