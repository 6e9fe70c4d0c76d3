/*
 * Turns a surface size and a little screen state into pixel rectangles. The whole-number scale
 * comes first, then the row count that fits at that scale; both size a centred panel, and the
 * other rectangles are placed from its edges. Nothing is kept between calls, so a layout holds
 * only for the inputs it was computed from. Every rectangle is filled whatever the screen, so a
 * caller must choose the ones its screen uses.
 */
#include "frontend/screens/front_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "draw2d/interface_text.hpp"

namespace tovek::frontend {

float front_scale(float width, float height) noexcept {
    // The tighter axis decides: 1600 x 1080 gives min(2.5, 3.0), so scale 2.
    float m = std::min(width / 640.0f, height / 360.0f);
    if (std::isnan(m)) m = width / 640.0f;
    const float whole = std::floor(m);
    if (!(whole >= 1.0f)) return 1.0f;  // also a ratio that is not a number
    return std::min(whole, 4.0f);
}

std::size_t shown_row_count(float height, float scale, std::size_t display_rows) noexcept {
    // The Servers panel takes 236 units plus 30 a row; 268 also leaves 16 above and below. Height
    // 720 at scale 2 gives (360 - 268) / 30, so 3 rows.
    const float fit = std::floor((height / scale - 268.0f) / 30.0f);
    // Saturating float to count: negative (or not a number) gives 0.
    std::size_t count = 0;
    // Casting a float beyond the integer's range is undefined, so the bound is tested before the
    // cast.
    if (fit >= static_cast<float>(std::numeric_limits<std::size_t>::max())) {
        count = std::numeric_limits<std::size_t>::max();
    } else if (fit > 0.0f) {
        count = static_cast<std::size_t>(fit);
    }
    const std::size_t cap = display_rows == 0 ? 1 : std::min<std::size_t>(display_rows, kMaxShownRows);
    return std::min(std::max<std::size_t>(1, count), cap);
}

bool rect_contains(const Rect& r, std::array<float, 2> p) noexcept {
    // The far edges are excluded, so a rectangle of zero height, like the row list outside
    // Servers, holds no point.
    return r[0] <= p[0] && p[0] < r[0] + r[2] && r[1] <= p[1] && p[1] < r[1] + r[3];
}

FrontLayout layout_front_end(const FrontLayoutInputs& in) {
    const float W = in.width, H = in.height;
    const float s = front_scale(W, H);
    FrontLayout out;
    out.scale = s;
    const bool home = in.screen == FrontScreen::Home;
    const bool servers = in.screen == FrontScreen::Servers;
    const std::size_t r = servers ? shown_row_count(H, s, in.display_rows) : 0;
    const float rf = static_cast<float>(r);
    const float pw = std::min((home ? 384.0f : 576.0f) * s, W - 32.0f * s);
    float p = 0.0f;
    switch (in.screen) {
        case FrontScreen::Home: p = in.update_available ? 350.0f : 320.0f; break;
        case FrontScreen::Servers: p = 236.0f + 30.0f * rf; break;
        case FrontScreen::Direct: p = 232.0f; break;
        case FrontScreen::Joining: p = 248.0f; break;
    }
    const float ph = p * s;
    const float x0 = (W - pw) / 2.0f, y0 = (H - ph) / 2.0f;
    const float L = x0 + 16.0f * s, R = x0 + pw - 16.0f * s, iw = pw - 32.0f * s, cx = x0 + pw / 2.0f;
    const float by = servers ? y0 + 108.0f * s + 30.0f * s * rf + 12.0f * s : y0 + 124.0f * s;
    // Both chips take the wider label's width, and the search field gets what they leave.
    const float cw = std::max(draw2d::measure_interface_text("FREE SLOTS", s),
                              draw2d::measure_interface_text("FAVORITES", s)) +
                     36.0f * s;
    const float h = 28.0f * s;

    out.panel = {x0, y0, pw, ph};
    out.free_slots_chip = {R - 2.0f * cw - 8.0f * s, y0 + 52.0f * s, cw, h};
    out.favorites_chip = {R - cw, y0 + 52.0f * s, cw, h};
    out.search_field = {L, y0 + 52.0f * s, iw - 2.0f * cw - 24.0f * s, h};
    out.address_field = {L, y0 + 80.0f * s, iw - 100.0f * s, h};
    if (servers) {
        out.buttons[0] = {L, by, 92.0f * s, h};
    } else if (in.screen == FrontScreen::Joining) {
        out.buttons[0] = {cx + 4.0f * s, y0 + ph - 44.0f * s, 152.0f * s, h};
    } else {
        out.buttons[0] = {R - 92.0f * s, y0 + 80.0f * s, 92.0f * s, h};
    }
    out.buttons[1] = {servers ? L + 100.0f * s : L, by, 124.0f * s, h};
    out.buttons[2] = {servers ? L + 232.0f * s : L + 132.0f * s, by, 136.0f * s, h};
    out.buttons[3] = {R - 100.0f * s, by, 100.0f * s, h};
    out.buttons[4] = {R - 172.0f * s, y0 + 12.0f * s, 100.0f * s, h};
    if (in.screen == FrontScreen::Joining) {
        // Half of the 152-unit width is 76, which centres Back alone; 156 ends it 4 units left of
        // centre, 8 units from button 0.
        const float k = in.awaiting || in.replay_playback ? 76.0f : 156.0f;
        out.back = {cx - k * s, y0 + ph - 44.0f * s, 152.0f * s, h};
    } else {
        out.back = {R - 64.0f * s, y0 + 12.0f * s, 64.0f * s, h};
    }
    for (std::size_t k = 0; k < kMaxHomeEntries; ++k) {
        out.menu_items[k] = {L, y0 + 88.0f * s + 30.0f * s * static_cast<float>(k), iw, h};
    }
    out.row_list = {L, y0 + 108.0f * s, iw, 30.0f * s * rf};
    out.visible_rows = r;
    out.row_pitch = 30.0f * s;
    out.row_height = h;
    out.message_y = by + 44.0f * s;
    return out;
}

}  // namespace tovek::frontend
