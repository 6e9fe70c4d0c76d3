/*
 * Turns the wrapped lines of the message ring into scaled geometry and turns pointer events on
 * them into selections, insertions and opened links. Layout runs first in a frame: it sets the
 * rectangles, row count and scroll limit in the shared ChatLog and empties its region list.
 * Drawing then reads those rectangles and appends a clickable region for each sender, link and
 * button it draws. Pointer handlers hit-test against the rectangles and regions the last layout
 * and drawing left. A press on a message line is only remembered, and its release decides between
 * a click and a drag selection.
 */
#include "ui/chat_screen.hpp"

#include <algorithm>
#include <cmath>

#include "defs/chat_args.hpp"
#include "defs/presentation.hpp"
#include "defs/utf8.hpp"
#include "draw2d/interface_text.hpp"
#include "ui/app_screens.hpp"
#include "ui/chat_input.hpp"
#include "ui/text_entry.hpp"
#include "ui/text_fields.hpp"

namespace tovek::ui {

namespace {

using draw2d::InterfaceGeometry;

// Height of one text row before scaling. The selection and caret quads are 16 high and underlines
// sit at 15 to 16, so both stay inside their row.
constexpr float kRow = 17.0f;

// Dereferences the window without a check, so the layout and drawing functions that call this or
// window_height need one to exist.
float window_width(const AppContext& app) { return static_cast<float>(app.window->inner_size().width); }
float window_height(const AppContext& app) { return static_cast<float>(app.window->inner_size().height); }

// Rounds down to a count: 27.2 gives 27. Zero and below give 0, because converting a negative
// float to an unsigned integer is undefined.
std::uint64_t whole(float v) { return v <= 0.0f ? 0 : static_cast<std::uint64_t>(std::floor(v)); }

// Counts the rows the session's HUD texts take once wrapped to this width. Counter elements count
// only while playing on a team; without a presentation there are none.
std::uint64_t element_lines(const AppContext& app, float width, float s) {
    const defs::Presentation* p = app.session.presentation();
    if (p == nullptr) return 0;
    std::uint64_t lines = 0;
    const bool counters = app.playing() && app.session.participation() == Participation::OnTeam;
    for (const defs::HudElement& e : p->ui.elements) {
        if (const auto* text = std::get_if<defs::hud::Text>(&e.value)) {
            lines += wrap_text_spans(text->text, width, s, SIZE_MAX).size();
        } else if (const auto* counter = std::get_if<defs::hud::PlayerCounter>(&e.value); counter && counters) {
            lines += wrap_text_spans(format_player_counter(app, counter->label, counter->field), width, s, SIZE_MAX).size();
        }
    }
    return lines;
}

// The stored pointer position counts only while the pointer is inside the window, so nothing looks
// hovered after it has left.
bool pointer_in(const AppContext& app, const Rect& r) {
    return app.state.pointer_inside && rect_holds(r, app.state.pointer[0], app.state.pointer[1]);
}

// Whether a character right after `at` is white space (the end counts as
// not).
bool white_space_after(std::string_view text, std::size_t at) {
    // Answering no at the end of the text makes the sender insertion add its trailing space there.
    if (at >= text.size()) return false;
    const auto d = defs::utf8::decode(text, at);
    return d.valid && defs::utf8::is_white_space(d.cp);
}

// The pointer's x is made relative to the field's left edge before it is matched to a character.
// Shift presses and drags pass extend as true.
void place_input_caret(AppContext& app, bool extend) {
    const ChatLog& chat = app.state.chat;
    place_caret_at(app.state.edit, app.state.pointer[0] - chat.input_rect[0], chat.input_rect[2], ui_scale(app), extend);
}

// What draw_chat_span needs to place one stretch of one display line. Most members are references
// or views, so it must not outlive the loop pass that builds it.
struct LineContext {
    InterfaceGeometry& geometry;
    const AppContext& app;
    std::vector<ChatRegion>& regions;
    std::string_view text;  // the message's text
    const WrappedLine& line;
    float x;
    float y;
    float s;
};

// Draws and registers the part of a message's byte range that falls on this display line. A link
// at bytes 10 to 50 wrapped at 30 is handled in two calls, 10 to 30 and 30 to 50. Links are
// recoloured and always underlined; other kinds are underlined only under the pointer.
void draw_chat_span(const LineContext& c, std::uint64_t start, std::uint64_t end, std::int64_t kind) {
    const std::uint64_t from = std::max(start, c.line.start);
    const std::uint64_t to = std::min(end, c.line.end);
    // A range that misses this line ends here, which also keeps the subtractions below from
    // wrapping around.
    if (from >= to) return;
    const std::string_view before = c.text.substr(c.line.start, from - c.line.start);
    const std::string_view part = c.text.substr(from, to - from);
    const float x0 = c.x + draw2d::measure_interface_text(before, c.s);
    const float width = draw2d::measure_interface_text(part, c.s);
    const Rect rect{x0, c.y, width, kRow * c.s};
    if (kind == kRegionLink) {
        draw2d::draw_interface_text(c.geometry, x0, c.y, c.s, part, kLinkColour);
        draw2d::push_solid_quad(c.geometry, {x0, c.y + 15.0f * c.s, width, c.s}, kLinkColour);
    } else if (pointer_in(c.app, rect)) {
        draw2d::push_solid_quad(c.geometry, {x0, c.y + 15.0f * c.s, width, c.s}, kAccent);
    }
    // The payload keeps the whole range, not the clipped part. Both halves of a wrapped link
    // therefore compare equal on release, and either one opens the full link.
    c.regions.push_back({kind, RegionPayload{c.line.message, start, end}, rect});
}

}  // namespace

// Builds the label, a space and the number, such as "Score 12". Only the listed fields are read
// from the session; any other field shows 0.
std::string format_player_counter(const AppContext& app, std::string_view label, std::uint8_t field) {
    std::int64_t value = 0;
    switch (field) {
        case 2:
        case 6:
        case 7:
        case 9:
        case 16:
        case 17:
        case 56: value = app.session.player_counter(field); break;
        default: break;
    }
    draw2d::InterfaceTextBuffer text;
    text.write_str(label);
    text.write_char(U' ');
    text.write_str(std::to_string(value));
    return std::string(text.view());
}

// Divides the rows between top margin and bottom edge. On the chat screen at scale 1 and height
// 600, bottom is 526 and (526 - 63) / 17 gives 27 rows. With three HUD lines, shared is min(13, 7)
// = 7: four combat rows, three element rows and 20 left for messages.
ChatFeedLayout layout_chat_feed(const AppContext& app, bool centred_element, float centred_width) {
    const float w = window_width(app);
    const float h = window_height(app);
    const float s = interface_scale(app.window->inner_size().width, app.window->inner_size().height);
    const bool chat = app.state.screen == Screen::Chat;
    ChatFeedLayout layout;
    // Takes the smaller of about two thirds of the window and the room beside the minimap. At
    // scale 1 and width 400 that is min(256, 248) = 248 with the minimap, and 256 without it.
    float width = std::min(0.66f * w - 8.0f * s, app.shell.minimap_visible() ? w - 152.0f * s : w - 16.0f * s);
    // A centred element leaves half the remaining width on each side: 1000 wide with a 400 wide
    // element gives 300 - 16 = 284.
    if (centred_element) width = std::min(width, (w - centred_width) * 0.5f - 16.0f * s);
    layout.width = std::max(width, 0.0f);
    layout.bottom = std::max(0.0f, h - (chat ? 74.0f : 47.0f) * s);
    const std::uint64_t total = whole((layout.bottom - (chat ? 63.0f : 16.0f) * s) / (kRow * s));
    // Combat and HUD rows together never take more than half, so messages keep the larger share in
    // a small window. With 5 rows in total, shared is 2 and messages get 3.
    const std::uint64_t shared = std::min(total / 2, element_lines(app, layout.width, s) + 4);
    // Combat rows are served first, and HUD elements get what is left of the shared rows, possibly
    // none.
    layout.combat_rows = std::min<std::uint64_t>(shared, 4);
    layout.element_rows = shared - layout.combat_rows;
    layout.message_rows = total - shared;
    // Away from the chat screen the feed shows at most five message rows, however tall the window
    // is.
    if (!chat) layout.message_rows = std::min<std::uint64_t>(layout.message_rows, 5);
    return layout;
}

// The order matters: the filter is applied before the lines are wrapped, and both the lines
// rectangle and the scroll limit depend on the number of wrapped lines.
void layout_chat_screen(AppContext& app) {
    const ChatFeedLayout feed = layout_chat_feed(app, false, 0.0f);
    apply_chat_filter(app);
    const float w = window_width(app);
    const float h = window_height(app);
    const float s = ui_scale(app);
    ChatLog& chat = app.state.chat;
    chat.input_rect = {8.0f * s, h - 32.0f * s, w - 16.0f * s, 18.0f * s};
    chat.rows = feed.message_rows;
    chat.rewrap(app.state.messages, w - 24.0f * s, s);
    // The lines area is only as tall as the lines it shows and grows upwards from the bottom edge.
    // Three lines in 20 rows make it 51 high at scale 1, so presses above them fall outside it.
    const std::uint64_t n = std::min<std::uint64_t>(chat.rows, chat.lines.size());
    chat.lines_rect = {8.0f * s, feed.bottom - kRow * s * static_cast<float>(n), w - 16.0f * s,
                       kRow * s * static_cast<float>(n)};
    // The furthest scroll puts the oldest line on the top row: 50 lines in 20 rows allow 30. The
    // comparison keeps the unsigned subtraction from wrapping when everything fits.
    const std::uint64_t max = chat.lines.size() > chat.rows ? chat.lines.size() - chat.rows : 0;
    app.state.messages.scroll = std::min(app.state.messages.scroll, max);
    // Drawing only appends regions, so without this they would pile up from frame to frame.
    chat.regions.clear();
}

// At 1649 ms the caret is lit and at 1650 ms it is dark. The sign test matters because the
// remainder of a negative time is never positive and would always pass the second test.
bool caret_blink_lit(std::chrono::nanoseconds since_animation_start) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_animation_start).count();
    return ms >= 0 && ms % 1000 < 650;
}

// Works on the visible slice of the text, from the first byte visible_text_start picks to the last
// that fits. The quads and texts are pushed from back to front: selection, text, caret, preedit.
float draw_edit_line(InterfaceGeometry& geometry, const TextEditor& edit, float x, float y, float width, float s,
                     bool caret_lit) {
    const std::string_view text = edit.text;
    const std::size_t start = visible_text_start(edit, width, s);
    const std::string_view shown = draw2d::fit_interface_text(text.substr(start), width, s);
    // Distance from the visible start to a byte offset. Offsets at or before the start measure
    // zero instead of wrapping around in the subtraction.
    const auto measure = [&](std::size_t to) {
        return draw2d::measure_interface_text(text.substr(start, to > start ? to - start : 0), s);
    };
    // Clips the selection to the visible slice. Selecting bytes 2 to 12 with bytes 5 to 9 visible
    // highlights 5 to 9, and a selection wholly out of view gives lo >= hi and no quad.
    const std::size_t lo = std::max(edit.selection_start(), start);
    const std::size_t hi = std::min(edit.selection_end(), start + shown.size());
    if (lo < hi) draw2d::push_solid_quad(geometry, {x + measure(lo), y, measure(hi) - measure(lo), 16.0f * s}, kSelectionColour);
    draw2d::draw_interface_text(geometry, x, y, s, shown, kBodyText);
    const float caret_x = x + measure(edit.caret);
    if (caret_lit) draw2d::push_solid_quad(geometry, {caret_x, y, s, 16.0f * s}, kAccent);
    // The preedit is not part of the edit text yet, so it is drawn over whatever follows the
    // caret, within the width that remains.
    if (!edit.preedit.empty())
        draw2d::draw_interface_text_clipped(geometry, caret_x, y, s, edit.preedit, std::max(0.0f, x + width - caret_x),
                                            kAccent);
    return caret_x;
}

// Blinking hides only the caret; the input method's area is set on each call, lit or not. The
// saturating casts keep extreme coordinates within the window call's integer range.
void draw_text_input(AppContext& app, InterfaceGeometry& geometry, float x, float y, float width, float s) {
    const bool lit = app.state.selection_shown && caret_blink_lit(app.clock.now_monotonic() - app.shell.animation_start());
    const float caret_x = draw_edit_line(geometry, app.state.edit, x, y, width, s, lit);
    if (app.window != nullptr)
        app.window->set_ime_cursor_area(core::saturating_cast<std::int32_t>(caret_x),
                                        core::saturating_cast<std::int32_t>(y + 16.0f * s), 16, 16);
}

// Expects this frame's layout to have set input_rect, lines_rect and rows. It should follow the
// history, because its tooltip looks up link regions the history appends.
void draw_chat_input(AppContext& app, InterfaceGeometry& geometry) {
    const float h = window_height(app);
    const float w = window_width(app);
    const float s = ui_scale(app);
    ChatLog& chat = app.state.chat;
    const Rect& in = chat.input_rect;
    draw2d::push_solid_quad(geometry, {in[0] - 4.0f * s, in[1] - 4.0f * s, in[2] + 8.0f * s, in[3] + 8.0f * s},
                            {0.02f, 0.024f, 0.026f, 0.55f});
    const std::string label = channel_label(app, app.state.chat_channel);
    const Rect button{4.0f * s, h - 59.0f * s, draw2d::measure_interface_text(label, s) + 8.0f * s, 21.0f * s};
    draw2d::push_solid_quad(geometry, button,
                            pointer_in(app, button) ? Rgba{0.22f, 0.23f, 0.2f, 0.95f} : Rgba{0.12f, 0.14f, 0.15f, 0.9f});
    draw2d::draw_interface_text(geometry, 8.0f * s, button[1] + s, s, label, kAccent);
    // Appended after the history's regions, so it wins where they overlap: region_at returns the
    // last region drawn.
    chat.regions.push_back({kRegionChannel, {}, button});
    draw_text_input(app, geometry, in[0], in[1], in[2], s);

    std::string tip;
    const ChatRegion* region = app.state.pointer_inside ? chat.region_at(app.state.pointer[0], app.state.pointer[1]) : nullptr;
    // The region names its message by id, and the message may have left the ring, so it is looked
    // up again here.
    const FeedMessage* linked = region != nullptr && region->kind == kRegionLink
                                    ? app.state.messages.messages.find_id(region->payload.message)
                                    : nullptr;
    // The range is checked against the text before it is cut out. A link under the pointer takes
    // precedence over the hint text.
    if (linked != nullptr && region->payload.end <= linked->text.size())
        tip = linked->text.substr(region->payload.start, region->payload.end - region->payload.start);
    else
        tip = app.state.hint_text;
    if (tip.empty() || chat.rows == 0) return;
    // The box is 22 high and starts 47 above the lines, so it ends 25 above them, exactly where
    // the "Back to latest" button begins. Near the window's top it is held at 4.
    const float y = std::max(chat.lines_rect[1] - 47.0f * s, 4.0f * s);
    const float width = std::min(draw2d::measure_interface_text(tip, s) + 12.0f * s, w - 16.0f * s);
    draw2d::push_solid_quad(geometry, {8.0f * s, y, width, 22.0f * s}, kPanelColour);
    draw2d::draw_interface_text_clipped(geometry, 14.0f * s, y + 3.0f * s, s, tip, width - 12.0f * s, kAccent);
}

// Draws from the bottom row up, with k counting rows from the newest shown line, and appends the
// sender, link and "Back to latest" regions as it goes.
float draw_chat_history(AppContext& app, InterfaceGeometry& geometry, float s) {
    ChatLog& chat = app.state.chat;
    const InterfaceMessages& messages = app.state.messages;
    const Rect& area = chat.lines_rect;
    const std::uint64_t total = chat.lines.size();
    const std::uint64_t scroll = messages.scroll;
    std::optional<ChatPosition> sel_from;
    std::optional<ChatPosition> sel_to;
    if (chat.selection) {
        // A drag can run upwards, leaving the focus before the anchor. Positions order by message
        // id first and byte second, so min and max give the true start and end.
        sel_from = std::min(chat.selection->anchor, chat.selection->focus);
        sel_to = std::max(chat.selection->anchor, chat.selection->focus);
    }
    // With 50 lines and a scroll of 10, the bottom row is index 39. The second condition keeps the
    // index from going below zero when there are fewer lines than rows.
    for (std::uint64_t k = 1; k <= chat.rows && k + scroll <= total; ++k) {
        const WrappedLine& line = chat.lines[total - scroll - k];
        const FeedMessage* m = messages.messages.find_id(line.message);
        // A line whose message is no longer in the ring leaves its row blank rather than shifting
        // the others.
        if (m == nullptr) continue;
        const float y = area[1] + area[3] - kRow * s * static_cast<float>(k);
        const std::string_view text = m->text;
        const std::string_view shown = text.substr(line.start, line.end - line.start);
        // Only the first and last selected messages are cut at a byte; messages between them are
        // highlighted whole. For a selection from message 5 byte 8 to message 7 byte 3, all lines
        // of message 6 are covered.
        if (sel_from && line.message >= sel_from->message && line.message <= sel_to->message) {
            std::uint64_t a = line.message == sel_from->message ? std::max(sel_from->byte, line.start) : line.start;
            std::uint64_t b = line.message == sel_to->message ? std::min(sel_to->byte, line.end) : line.end;
            if (a < b) {
                const float x0 = area[0] + draw2d::measure_interface_text(text.substr(line.start, a - line.start), s);
                const float wd = draw2d::measure_interface_text(text.substr(a, b - a), s);
                draw2d::push_solid_quad(geometry, {x0, y, wd, 16.0f * s}, kSelectionColour);
            }
        }
        draw2d::draw_interface_text(geometry, area[0], y, s, shown, m->colour);
        const LineContext c{geometry, app, chat.regions, text, line, area[0], y, s};
        // The sender's region is appended after the links, so a point inside both resolves to the
        // sender.
        for (const TextSpan& link : m->links) draw_chat_span(c, link.start, link.end, kRegionLink);
        if (m->sender) draw_chat_span(c, m->sender->name_start, m->sender->name_end, kRegionSender);
    }
    // The bar appears only when lines overflow, which also keeps the ratio's divisor above zero.
    // With 20 of 50 rows in a 340 high area at scale 1, the thumb is 136 high; scroll 0 puts it at
    // the bottom and scroll 30 at the top.
    if (total > chat.rows && area[3] > 0.0f) {
        const float x = area[0] + area[2] - 2.0f * s;
        draw2d::push_solid_quad(geometry, {x, area[1], 2.0f * s, area[3]}, {0.25f, 0.28f, 0.3f, 0.8f});
        const float thumb = std::max(static_cast<float>(chat.rows) * area[3] / static_cast<float>(total), 6.0f * s);
        const float ratio = static_cast<float>(scroll) / static_cast<float>(total - chat.rows);
        draw2d::push_solid_quad(geometry, {x, area[1] + (area[3] - thumb) * (1.0f - ratio), 2.0f * s, thumb}, kDimText);
    }
    // The button exists only while scrolled back. Its width is capped to the lines area plus the
    // side margins, and the label is clipped to match.
    if (scroll > 0 && chat.rows > 0) {
        std::string label = "Back to latest";
        if (messages.unread > 0) label += " \u2022 " + std::to_string(messages.unread) + " new";
        const Rect button{area[0] - 4.0f * s, std::max(area[1] - 25.0f * s, 4.0f * s),
                          std::min(draw2d::measure_interface_text(label, s) + 8.0f * s, area[2] + 8.0f * s), 21.0f * s};
        if (pointer_in(app, button))
            draw2d::push_solid_quad(geometry, {area[0], button[1] + 18.0f * s, button[2] - 8.0f * s, s}, kAccent);
        draw2d::draw_interface_text_clipped(geometry, area[0], button[1] + s, s, label, button[2] - 8.0f * s, kAccent);
        chat.regions.push_back({kRegionLatest, {}, button});
    }
    return area[1];
}

void draw_chat_screen(AppContext& app, InterfaceGeometry& geometry, bool history_drawn) {
    // When the HUD feed has already drawn the history, drawing it again would duplicate its
    // geometry and its regions.
    if (!history_drawn) (void)draw_chat_history(app, geometry, ui_scale(app));
    draw_chat_input(app, geometry);
}

// Shared by pointer moves and the left release. Where no text lies under the pointer, the focus
// stays at its last position.
void extend_chat_selection(AppContext& app) {
    ChatLog& chat = app.state.chat;
    const float s = ui_scale(app);
    const auto position = chat.position_at(app.state.messages, app.state.pointer[0], app.state.pointer[1], s);
    if (position && chat.selection) chat.selection->focus = *position;
    if (chat.press.kind == kNoPress) return;
    // Either a changed text position or more than 3 scaled units of travel makes a drag. The flag
    // is never lowered here, so coming back to the starting point does not turn the drag into a
    // click.
    const bool moved = (chat.selection && chat.selection->focus != chat.selection->anchor) ||
                       std::abs(app.state.pointer[0] - chat.press.point[0]) > 3.0f * s ||
                       std::abs(app.state.pointer[1] - chat.press.point[1]) > 3.0f * s;
    if (moved) chat.press.dragged = true;
}

void chat_pointer_pressed(AppContext& app, std::uint16_t button) {
    InterfaceState& st = app.state;
    ChatLog& chat = st.chat;
    // Presses are ignored while the input method is composing, so the caret cannot move under an
    // unfinished preedit.
    if (!st.edit.preedit.empty() || (button != 1 && button != 2)) return;
    const float px = st.pointer[0];
    const float py = st.pointer[1];
    // Copies when the input or the history has a non-empty selection, otherwise pastes. It returns
    // before the clearing below, so the selection being copied survives.
    if (button == 2) {
        const bool input_selection = st.edit.caret != st.edit.anchor;
        const bool chat_selection = chat.selection && chat.selection->anchor != chat.selection->focus;
        give_text_focus(app);
        clipboard_shortcut(app, input_selection || chat_selection ? ClipboardAction::Copy : ClipboardAction::Paste);
        return;
    }
    // A press in the input field starts a caret drag. The history's selection and remembered press
    // are dropped, so the release activates nothing, and the completion is reset because the caret
    // it belonged to has moved.
    if (rect_holds(chat.input_rect, px, py)) {
        give_text_focus(app);
        chat.selection.reset();
        chat.press = ChatPress{};
        place_input_caret(app, (st.modifiers & kModifierShift) != 0);
        chat.completion.reset();
        chat.dragging_input = true;
        return;
    }
    const ChatRegion* hit = chat.region_at(px, py);
    const std::int64_t kind = hit != nullptr ? hit->kind : kNoRegion;
    const RegionPayload payload = hit != nullptr ? hit->payload : RegionPayload{};
    const bool in_lines = rect_holds(chat.lines_rect, px, py);
    if (hit != nullptr || in_lines) give_text_focus(app);
    chat.clear_pointer_state();
    // Collapses the input's selection too, so a press in the history leaves at most one selection
    // on the screen.
    st.edit.anchor = st.edit.caret;
    if (in_lines) {
        // Inside the lines the press is only recorded with an empty selection, since it may become
        // a drag. The region, if any, waits for the release.
        if (const auto position = chat.position_at(st.messages, px, py, ui_scale(app))) {
            chat.selection = ChatSelection{*position, *position};
            chat.press = ChatPress{kind, payload, {px, py}, false};
            return;
        }
    }
    // Regions without a text position under them, such as the channel button, act at once on the
    // press.
    if (hit != nullptr) {
        activate_chat_region(app, kind, payload);
        return;
    }
    drop_text_focus(app);
}

// Updates the drag first, then picks the cursor. The region test comes before the lines area, so
// links and senders inside the text show the pointing cursor.
void chat_pointer_moved(AppContext& app) {
    if (app.state.screen != Screen::Chat) return;
    ChatLog& chat = app.state.chat;
    if (chat.dragging_input) {
        place_input_caret(app, true);
        chat.completion.reset();
    } else if (chat.press.kind != kNoPress) {
        extend_chat_selection(app);
    }
    if (app.window == nullptr) return;
    const float px = app.state.pointer[0];
    const float py = app.state.pointer[1];
    window::CursorIcon icon = window::CursorIcon::Default;
    if (rect_holds(chat.input_rect, px, py))
        icon = window::CursorIcon::Text;
    else if (chat.region_at(px, py) != nullptr)
        icon = window::CursorIcon::Pointer;
    else if (rect_holds(chat.lines_rect, px, py))
        icon = window::CursorIcon::Text;
    app.window->set_cursor_icon(icon);
}

void chat_left_release(AppContext& app) {
    ChatLog& chat = app.state.chat;
    // The release position may differ from the last move, so it must count towards the drag test
    // before the press is judged.
    extend_chat_selection(app);
    // Takes the press and resets it in one step, so every return below leaves no press behind.
    const ChatPress press = std::exchange(chat.press, ChatPress{});
    chat.dragging_input = false;
    if (press.kind == kNoPress || press.dragged) return;
    const ChatRegion* now = chat.region_at(app.state.pointer[0], app.state.pointer[1]);
    const std::int64_t kind = now != nullptr ? now->kind : kNoRegion;
    // A click must end on the kind of region it began on. A sender must also belong to the same
    // message, and a link must be the same byte range. Plain text gives kNoRegion on both sides,
    // which passes but activates nothing.
    if (kind != press.kind) return;
    if (kind == kRegionSender && now->payload.message != press.payload.message) return;
    if (kind == kRegionLink && now->payload != press.payload) return;
    activate_chat_region(app, press.kind, press.payload);
}

// Carries out a click. Message regions hold only an id and offsets, so the message is looked up
// again and a click on one that has left the ring does nothing.
void activate_chat_region(AppContext& app, std::int64_t kind, const RegionPayload& payload) {
    InterfaceState& st = app.state;
    switch (kind) {
        case kRegionSender: {
            const FeedMessage* m = st.messages.messages.find_id(payload.message);
            if (m == nullptr || !m->sender) return;
            std::string inserted;
            std::size_t start = 0;
            std::size_t end = 0;
            const auto argument = chat_argument_at_caret(st.edit.text, st.edit.caret, session_commands(app));
            // When the caret is in a command's player argument, the name comes from the roster by
            // player id and is quoted for the command. If the player is no longer listed, the
            // input stays as it was.
            if (argument && argument->declaration != nullptr &&
                argument->declaration->kind == defs::ArgumentKind::Player) {
                const auto roster = app.session.roster();
                const auto it = std::find_if(roster.begin(), roster.end(),
                                             [&](const RosterEntry& p) { return p.player_id == m->sender->player_id; });
                if (it == roster.end()) return;
                inserted = defs::quote_command_argument(it->name);
                start = argument->start;
                end = argument->end;
            } else {
                // Elsewhere the name is copied as it appears in the message and replaces the word
                // at the caret. The offsets are checked first to keep the substring in range.
                if (m->sender->name_end > m->text.size() || m->sender->name_start > m->sender->name_end) return;
                inserted = m->text.substr(m->sender->name_start, m->sender->name_end - m->sender->name_start);
                std::tie(start, end) = chat_word_at_caret(st.edit.text, st.edit.caret);
            }
            if (!white_space_after(st.edit.text, end)) inserted += ' ';
            // Marks the range as the editor's selection so that the inserted name takes its place,
            // with kChatLimit passed as the bound.
            st.edit.anchor = start;
            st.edit.caret = end;
            st.edit.insert_text(inserted, kChatLimit);
            return;
        }
        case kRegionLink: {
            // Another link is not opened while an earlier request is still pending.
            if (app.shell.web_link_pending()) return;
            const FeedMessage* m = st.messages.messages.find_id(payload.message);
            if (m == nullptr || payload.end > m->text.size() || payload.start > payload.end) return;
            // A returned text means the link was refused. It becomes the hint, which the chat
            // input shows as its tooltip when the pointer is not over a link.
            if (auto refused = app.shell.open_web_link(std::string_view(m->text).substr(payload.start, payload.end - payload.start)))
                st.hint_text = std::move(*refused);
            return;
        }
        case kRegionChannel: chat_channel_switch(app, true); return;
        case kRegionLatest:
            // Both are reset together; otherwise the next scroll back would show an old count of
            // new messages on the button.
            st.messages.scroll = 0;
            st.messages.unread = 0;
            return;
        default: return;
    }
}

}  // namespace tovek::ui
