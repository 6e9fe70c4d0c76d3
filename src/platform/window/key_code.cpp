/*
 * Turns key codes into their written names and back through one table, where a name's index is its
 * code.
 */
#include "platform/window/key_code.hpp"

namespace tovek::window {

std::string_view key_code_name(KeyCode code) noexcept {
    const auto i = static_cast<std::size_t>(code);
    return i < kKeyNames.size() ? kKeyNames[i] : std::string_view{};
}

std::optional<KeyCode> key_code_from_name(std::string_view name) noexcept {
    // Linear, exact and case-sensitive: "keya" finds nothing. With 194 names the index fits the
    // 8-bit code.
    for (std::size_t i = 0; i < kKeyNames.size(); ++i)
        if (kKeyNames[i] == name) return KeyCode{static_cast<std::uint8_t>(i)};
    return std::nullopt;
}

std::string to_string(const PhysicalKey& key) {
    if (key.code) return "Code(" + std::string(key_code_name(*key.code)) + ")";
    return "Unidentified(" + std::to_string(key.native) + ")";
}

}  // namespace tovek::window
