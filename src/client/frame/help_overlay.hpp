#pragma once
// The modal help panel the frame draws over a dimmed window instead of the
// HUD, front end and menus: the first-run hint naming the Help key, or the
// context help's rows of keys and descriptions with a scrolling footer, and
// the close button. The rectangles come from the interface's help layout;
// input (scrolling, closing, focus) is the interface's too.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "client/frame/interface_painter.hpp"

namespace tovek::client {

// The laid-out panel, as the interface's help layout gives it.
struct HelpPanelLayout {
    std::vector<std::pair<std::string, std::string>> rows;  // display rows: key line, description line
    Rect panel{};
    Rect close_button{};
    std::uint64_t capacity = 1;  // display rows that fit
    float key_column = 0.0f;     // x offset of the description column
};

struct HelpOverlayView {
    float scale = 1.0f;
    // The first-run hint: its text already wrapped to the panel (width
    // panel ÷ scale − 32 at scale 1). Absent: the context help.
    std::optional<std::vector<std::string>> hint_lines;
    std::string context_title;  // the context help's title
    bool close_focused = false;
    bool pointer_inside = false;
    std::array<float, 2> pointer{};
};

namespace help_colours {
inline constexpr Rgba kDimming{0.0f, 0.0f, 0.0f, 0.65f};
inline constexpr Rgba kPanel{0.02f, 0.024f, 0.026f, 0.94f};
inline constexpr Rgba kTitle{1.0f, 0.74f, 0.24f, 1.0f};
inline constexpr Rgba kBody{0.93f, 0.94f, 0.93f, 1.0f};
inline constexpr Rgba kSecondary{0.66f, 0.7f, 0.72f, 1.0f};
inline constexpr Rgba kButtonFill{0.12f, 0.14f, 0.15f, 1.0f};
}  // namespace help_colours

// The text asking the player to press the Help key.
std::string help_hint_text(std::string_view help_keys);

// The scroll offset pulled back into [0, rows - capacity].
std::uint64_t clamp_help_scroll(std::uint64_t scroll, std::uint64_t rows, std::uint64_t capacity) noexcept;

// "1–7 / 8 • Wheel / PgUp / PgDn" for the shown rows, or nothing when every
// row fits.
std::optional<std::string> help_footer(std::uint64_t scroll, std::uint64_t rows, std::uint64_t capacity);

// Draws the panel over a window of the given size. `scroll` is the context
// help's offset; it is clamped and stored back.
void draw_help_overlay(InterfacePainter& painter, std::array<float, 2> window, const HelpPanelLayout& layout,
                       const HelpOverlayView& view, std::uint64_t& scroll);

// "help_ui_stats title=… introduction=… scroll=… rows=… capacity=… panel=…"
std::string help_ui_stats_line(const HelpPanelLayout& layout, const HelpOverlayView& view, std::uint64_t scroll);

}  // namespace tovek::client
