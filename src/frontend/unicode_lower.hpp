#pragma once
// Full Unicode lower-casing of UTF-8 text (invalid sequences become
// U+FFFD); ASCII text takes the short way.

#include <string>
#include <string_view>

namespace tovek::frontend {

std::string lower_case(std::string_view text);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

}  // namespace tovek::frontend
