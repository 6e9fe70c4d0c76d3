#pragma once
// Full Unicode lower-casing (the interface's), Unicode white space:
// trimming and splitting into words.

#include <string>
#include <string_view>
#include <vector>

#include "ui/lower_case.hpp"

namespace tovek::frontend {

using ui::lower_case;

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);
// The runs of the text between Unicode white space, in order.
std::vector<std::string_view> white_space_words(std::string_view text);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

}  // namespace tovek::frontend
