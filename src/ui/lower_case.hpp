#pragma once
// Full Unicode lower-casing of UTF-8 text (invalid sequences become
// U+FFFD); ASCII text takes the short way. Names are compared without case
// through it: the chat's completion here, the front end's searches.

#include <string>
#include <string_view>

namespace tovek::ui {

std::string lower_case(std::string_view text);

}  // namespace tovek::ui
