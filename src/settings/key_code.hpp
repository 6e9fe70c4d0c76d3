#pragma once
// Physical keyboard keys as the settings file names them: the window layer's
// one table of codes and names, compared exactly, case included.

#include <string_view>

#include "platform/window/key_code.hpp"

namespace tovek::settings {

using window::KeyCode;
using window::kKeyCodeCount;
using window::kKeyNames;

inline std::string_view key_name(KeyCode code) noexcept { return window::key_code_name(code); }

}  // namespace tovek::settings
