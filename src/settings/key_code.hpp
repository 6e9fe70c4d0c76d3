#pragma once
// Physical keyboard keys as the settings file names them: the window layer's
// one table of codes and names, compared exactly, case included.

#include <optional>
#include <string_view>

#include "platform/window/key_code.hpp"

namespace tovek::settings {

using window::KeyCode;
using window::kKeyCodeCount;
using window::kKeyNames;

inline std::string_view key_name(KeyCode code) noexcept { return window::key_code_name(code); }
// The code of an exact name, or none.
std::optional<KeyCode> key_code_of(std::string_view name) noexcept;

}  // namespace tovek::settings
