/*
 * Both functions are stateless and noexcept: App's handlers in input_routing.cpp call them to turn
 * a window event into a button number or a scroll direction.
 */
#include "client/app/input_mapping.hpp"

namespace tovek::client {

std::uint16_t bound_mouse_button(const window::MouseButton& button) noexcept {
    using Kind = window::MouseButton::Kind;
    switch (button.kind) {
        case Kind::Left: return 1;
        case Kind::Right: return 2;
        case Kind::Middle: return 3;
        case Kind::Back: return 4;
        case Kind::Forward: return 5;
        case Kind::Other: break;
    }
    // Comparing before adding keeps the sum from passing 65535: 65529 + 6 just fits, and 65530
    // saturates. Button 0 becomes 6, right after Forward.
    return button.other > 65535 - 6 ? 65535 : static_cast<std::uint16_t>(button.other + 6);
}

std::optional<bool> wheel_scrolls_up(const window::MouseWheel& wheel) noexcept {
    // A pixel delta is taken as a 32-bit float, a line delta as it is.
    const double dy = wheel.unit == window::MouseWheel::Unit::Pixel ? static_cast<double>(static_cast<float>(wheel.dy))
                                                                    : wheel.dy;
    // Only NaN differs from itself; without that test it would fall through to the comparison
    // below and count as scrolling down.
    if (dy == 0.0 || dy != dy) return std::nullopt;
    return dy > 0.0;
}

}  // namespace tovek::client
