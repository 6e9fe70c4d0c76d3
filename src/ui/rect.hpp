#pragma once
// A rectangle of window pixels, as every interface layout passes them.

#include <array>

namespace tovek::ui {

using Rect = std::array<float, 4>;  // x, y, width, height

// Edges included.
inline bool rect_contains(const Rect& r, float x, float y) noexcept {
    return x >= r[0] && x <= r[0] + r[2] && y >= r[1] && y <= r[1] + r[3];
}

}  // namespace tovek::ui
