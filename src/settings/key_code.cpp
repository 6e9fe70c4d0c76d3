/*
 * Turns a key name into its code by using the name's index in the table as the code's value.
 */
#include "settings/key_code.hpp"

#include "platform/json/kit/names.hpp"

namespace tovek::settings {

std::optional<KeyCode> key_code_of(std::string_view name) noexcept {
    const std::size_t i = json::match_name(kKeyNames, name);
    if (i == SIZE_MAX) return std::nullopt;
    return static_cast<KeyCode>(i);
}

}  // namespace tovek::settings
