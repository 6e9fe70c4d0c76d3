/*
 * Computes where the menu panel and its rows lie, which row a navigation key leads to, and how the
 * FPS cap reads. Nothing here keeps state: a layout is derived from window size and row count, and
 * menu_row_rect turns it into row rectangles. Sizes are in units that scale converts to pixels.
 */
#include "ui/menu_panel.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"
#include "core/printed_form.hpp"

namespace tovek::ui {

using window::KeyCode;

MenuPanelLayout menu_panel_layout(float width, float height, float scale, bool text_screen, std::uint64_t rows) {
    MenuPanelLayout layout;
    // At height 720 and scale 1 this is (720 - 126) / 30 = 19.8, so 19 rows. A very low window
    // gives a negative value, and the next line still yields one row.
    const float fit = std::floor((height / scale - 40.0f - 86.0f) / kMenuRowPitch);
    layout.visible_rows = std::max<std::uint64_t>(1, core::saturating_cast<std::uint64_t>(fit));
    const float units = text_screen
                            ? kTextPanelUnits
                            : static_cast<float>(std::min(rows, layout.visible_rows)) * kMenuRowPitch + 94.0f;
    const float w = std::min(560.0f * scale, width - 24.0f * scale);
    const float x = (width - w) / 2.0f;
    const float top = (height - units * scale) / 2.0f;
    layout.panel = {x - 8.0f * scale, top, w + 16.0f * scale, units * scale};
    layout.content_x = x;
    layout.content_width = w;
    layout.rows_top = top + 40.0f * scale;
    return layout;
}

std::array<float, 4> menu_row_rect(const MenuPanelLayout& layout, float scale, std::uint64_t shown) noexcept {
    return {layout.content_x - 4.0f * scale,
            layout.rows_top + (static_cast<float>(shown) * kMenuRowPitch - 2.0f) * scale,
            layout.content_width + 8.0f * scale, 28.0f * scale};
}

std::optional<std::uint64_t> menu_key_target(KeyCode key, std::uint64_t selected, std::uint64_t count) {
    // An empty list is treated as one row, so the subtraction can't wrap and navigation keys give
    // row 0.
    const std::uint64_t last = std::max<std::uint64_t>(count, 1) - 1;
    const std::uint64_t sel = std::min(selected, last);
    switch (key) {
        case KeyCode::End: return last;
        case KeyCode::Home: return 0;
        case KeyCode::ArrowDown: return std::min(last, sel + 1);
        case KeyCode::ArrowUp: return sel == 0 ? 0 : sel - 1;
        default: return std::nullopt;
    }
}

std::optional<std::uint64_t> menu_first_key_target(KeyCode key, bool shift, std::uint64_t scroll,
                                                   std::uint64_t visible_rows, std::uint64_t count) {
    if (count == 0) return std::nullopt;
    const std::uint64_t last = count - 1;
    const bool down = key == KeyCode::ArrowDown || (key == KeyCode::Tab && !shift);
    const bool up = key == KeyCode::ArrowUp || (key == KeyCode::Tab && shift);
    if (down) return std::min(last, scroll);
    // Upward movement enters at the lowest visible row: scroll 5 with 10 rows visible gives 14,
    // capped at the last row. The saturating sum can't wrap.
    if (up) return std::min(last, core::saturating_add<std::uint64_t>(scroll, visible_rows) - (visible_rows > 0 ? 1 : 0));
    if (key == KeyCode::End) return last;
    if (key == KeyCode::Home) return 0;
    return std::nullopt;
}

std::string format_fps_cap(std::uint32_t fps, std::uint32_t refresh_millihertz) {
    if (fps != 0) return std::to_string(fps);
    if (refresh_millihertz == 0) return "Auto (display)";
    // Only a fractional rate gets decimals.
    if (refresh_millihertz % 1000 != 0)
        return "Auto (" + core::fixed_decimals(static_cast<double>(refresh_millihertz) / 1000.0, 2) + " Hz)";
    return "Auto (" + std::to_string(refresh_millihertz / 1000) + " Hz)";
}

}  // namespace tovek::ui
