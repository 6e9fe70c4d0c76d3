/*
 * Turns a permission into its text by table index; a value past the table gives an empty view.
 */
#include "defs/client_permission.hpp"

#include <array>

namespace tovek::defs {

std::string_view name(ClientPermission v) noexcept {
    constexpr std::array<std::string_view, 2> kNames{"public_match", "hud_panels"};
    const auto i = static_cast<std::size_t>(v);
    return i < kNames.size() ? kNames[i] : std::string_view();
}

}  // namespace tovek::defs
