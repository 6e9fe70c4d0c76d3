#pragma once
// What a player allows a client mod to do.

#include <cstdint>
#include <string_view>

namespace tovek::defs {

enum class ClientPermission : std::uint8_t {
    PublicMatch,  // teams, scores and the match phase
    HudPanels,    // text in the HUD panels reserved for the mod
};
// "public_match", "hud_panels".
std::string_view name(ClientPermission v) noexcept;

}  // namespace tovek::defs
