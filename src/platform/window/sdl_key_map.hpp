#pragma once
// Between SDL's scan codes (USB usage numbers) and the physical key codes.

#include <SDL2/SDL_scancode.h>

#include <optional>

#include "platform/window/key_code.hpp"

namespace tovek::window {

std::optional<KeyCode> key_code_from_scancode(SDL_Scancode scancode) noexcept;
// The scan code of a key, SDL_SCANCODE_UNKNOWN for keys SDL does not know.
SDL_Scancode scancode_of(KeyCode code) noexcept;

}  // namespace tovek::window
