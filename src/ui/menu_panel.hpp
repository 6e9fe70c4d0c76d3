#pragma once
// The one centred panel every menu screen is drawn in: its geometry (shared
// by drawing, pointer hit tests and scrolling), the keyboard rules of its
// row list, and the FPS cap's value text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/window/key_code.hpp"

namespace tovek::ui {

struct MenuPanelLayout {
    std::array<float, 4> panel{};  // x, y, width, height in window pixels
    std::uint64_t visible_rows = 1;
    float content_x = 0.0f;
    float content_width = 0.0f;
    float rows_top = 0.0f;
};

inline constexpr float kMenuRowPitch = 30.0f;
inline constexpr float kTextPanelUnits = 158.0f;

// `rows` is the screen's row count; a text-entry panel has a fixed height.
MenuPanelLayout menu_panel_layout(float width, float height, float scale, bool text_screen, std::uint64_t rows);
// The rectangle (x, y, width, height) of a list row, `shown` rows below the
// first one shown: what the row highlights and what a click on it hits. A
// text-entry panel's field is its row 0.
std::array<float, 4> menu_row_rect(const MenuPanelLayout& layout, float scale, std::uint64_t shown) noexcept;

// The row a navigation key moves to while the selection is shown; none for
// other keys.
std::optional<std::uint64_t> menu_key_target(window::KeyCode key, std::uint64_t selected, std::uint64_t count);
// The row the first navigation key shows while the selection is hidden.
std::optional<std::uint64_t> menu_first_key_target(window::KeyCode key, bool shift, std::uint64_t scroll,
                                                   std::uint64_t visible_rows, std::uint64_t count);

// "144", "Auto (59.94 Hz)", "Auto (60 Hz)" or "Auto (display)".
std::string format_fps_cap(std::uint32_t fps, std::uint32_t refresh_millihertz);

}  // namespace tovek::ui
