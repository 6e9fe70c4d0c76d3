#pragma once
// How the window layer's mouse buttons and wheel reach the bindings.

#include <cstdint>
#include <optional>

#include "platform/window/events.hpp"

namespace tovek::client {

// Left 1, right 2, middle 3, back 4, forward 5; any other platform button n
// is n + 6, saturating at 65535.
std::uint16_t bound_mouse_button(const window::MouseButton& button) noexcept;

// The wheel's vertical delta: none when it is zero (also -0), else whether
// it scrolls up.
std::optional<bool> wheel_scrolls_up(const window::MouseWheel& wheel) noexcept;

}  // namespace tovek::client
