/*
 * Draws the help panel and builds the texts that go with it. draw_help_overlay paints back to
 * front: the dimming, the panel, then either the wrapped hint or the rows visible from the scroll
 * offset, and the close button last. The offset belongs to the caller and comes in by reference;
 * it is clamped before the row loop and the footer read it, so both describe the same range.
 * help_ui_stats_line reports the same layout and view as text without drawing.
 */
#include "client/frame/help_overlay.hpp"

#include <algorithm>

#include "core/printed_form.hpp"

namespace tovek::client {

using namespace help_colours;

std::string help_hint_text(std::string_view help_keys) {
    return "Press " + std::string(help_keys) + " for controls on the current screen, or open Help in the menu.";
}

std::uint64_t clamp_help_scroll(std::uint64_t scroll, std::uint64_t rows, std::uint64_t capacity) noexcept {
    // Comparing first keeps the unsigned subtraction from wrapping when every row fits. With a
    // capacity of 7, a scroll of 5 becomes 1 for 8 rows and 0 for 5 rows.
    return std::min(scroll, rows > capacity ? rows - capacity : 0);
}

std::optional<std::string> help_footer(std::uint64_t scroll, std::uint64_t rows, std::uint64_t capacity) {
    if (rows <= capacity) return std::nullopt;
    // Expects a scroll that is already clamped. With 8 rows, a capacity of 7 and a scroll of 1,
    // the range reads 2 to 8.
    const std::uint64_t last = std::min(rows, scroll + capacity);
    return std::to_string(scroll + 1) + "\u2013" + std::to_string(last) + " / " + std::to_string(rows) +
           " \u2022 Wheel / PgUp / PgDn";
}

namespace {

// Left and top edges inside, right and bottom outside.
bool inside(const Rect& r, std::array<float, 2> p) noexcept {
    return p[0] >= r[0] && p[1] >= r[1] && p[0] < r[0] + r[2] && p[1] < r[1] + r[3];
}

}  // namespace

void draw_help_overlay(InterfacePainter& painter, std::array<float, 2> window, const HelpPanelLayout& layout,
                       const HelpOverlayView& view, std::uint64_t& scroll) {
    const float s = view.scale;
    const auto [px, py, pw, ph] = layout.panel;
    painter.quad({0.0f, 0.0f, window[0], window[1]}, kDimming);
    painter.quad(layout.panel, kPanel);
    const float left = px + 16.0f * s;
    const auto [bx, by, bw, bh] = layout.close_button;
    // The footer uses this height too, which puts it on one line with the close button's label.
    const float label_y = by + (bh - 13.0f * s) / 2.0f - 3.0f * s;

    if (view.hint_lines) {
        painter.text(left, py + 16.0f * s, s, "CONTROLS", kTitle);
        for (std::size_t i = 0; i < view.hint_lines->size(); ++i) {
            // At scale 1 the first three lines land at 48, 68 and 88, above the fixed line at 104.
            painter.text(left, py + s * (48.0f + 20.0f * static_cast<float>(i)), s, (*view.hint_lines)[i], kBody);
        }
        painter.text(left, py + 104.0f * s, s, "Change this key in Settings > Controls.", kSecondary);
    } else {
        const std::uint64_t rows = layout.rows.size();
        scroll = clamp_help_scroll(scroll, rows, layout.capacity);
        const std::string title = "CONTROLS \u2022 " + view.context_title;
        painter.text(left, py + 16.0f * s, s, painter.fit(title, pw - 32.0f * s, s), kTitle);
        // The capacity ends a list longer than the panel, the row count one that is shorter.
        for (std::uint64_t i = 0; i < layout.capacity && scroll + i < rows; ++i) {
            const auto& [keys, description] = layout.rows[scroll + i];
            const float y = py + s * (48.0f + 22.0f * static_cast<float>(i));
            painter.text(left, y, s, keys, kTitle);
            painter.text(left + layout.key_column, y, s, description, kBody);
        }
        if (const auto footer = help_footer(scroll, rows, layout.capacity)) {
            painter.text_aligned({left, label_y, pw - 144.0f * s}, s, *footer, kSecondary, 0.0f);
        }
    }

    const bool hovered = view.pointer_inside && inside(layout.close_button, view.pointer);
    const bool lit = hovered || view.close_focused;
    if (lit) painter.quad(layout.close_button, kButtonFill);
    if (view.close_focused) painter.quad({bx, by, 2.0f * s, bh}, kTitle);
    const std::string_view label = view.hint_lines ? "GOT IT" : "CLOSE";
    painter.text(bx + (bw - painter.measure(label, s)) / 2.0f, label_y, s, label, lit ? kBody : kSecondary);
}

std::string help_ui_stats_line(const HelpPanelLayout& layout, const HelpOverlayView& view, std::uint64_t scroll) {
    std::string out = "help_ui_stats title=";
    // The || binds before the ?:, so the hint and an empty context title both give CONTROLS.
    out += view.hint_lines || view.context_title.empty() ? std::string("CONTROLS") : view.context_title;
    out += " introduction=";
    out += view.hint_lines ? "true" : "false";
    // The scroll is printed as passed in; no clamping happens here.
    out += " scroll=" + std::to_string(scroll) + " rows=" + std::to_string(layout.rows.size()) +
           " capacity=" + std::to_string(layout.capacity) + " panel=";
    core::append_printed_list(out, layout.panel, [](std::string& o, float v) { core::append_printed(o, v); });
    return out;
}

}  // namespace tovek::client
