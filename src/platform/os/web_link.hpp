#pragma once
// Hands a web link to the desktop's default browser through xdg-open. The
// link is passed as one argument to a program started directly, never through
// a shell, so no character of it is interpreted.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tovek::os {

// The argument vector for the link: {"xdg-open", link}. Refused (InvalidInput)
// when the link is empty, holds a NUL byte, or starts with "-" (it would be
// read as an option).
core::Result<std::vector<std::string>> web_link_command(std::string_view link);

// Starts xdg-open and waits for it; blocks, so callers run it on a worker
// thread. Gives xdg-open's exit status (0: the link was handed over), or the
// system's error when the program could not be started (its errno as the
// error's code).
core::Result<int> launch_web_browser(std::string_view link);

}  // namespace tovek::os
