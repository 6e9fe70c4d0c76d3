/*
 * Draws the front menus as quads and text into an interface geometry, and words the title and
 * progress of the joining screen. draw_front_end takes the layout, binds geometry, scale and
 * pointer into one Pen and hands it to the drawing function of the current screen; the server list
 * and direct join share draw_form. Drawing also changes state: the focus is settled first, and the
 * list's scroll is cut to the rows that exist. The field being edited reports its caret position
 * through a reference, which becomes the result of draw_front_end.
 */
#include "frontend/screens/front_draw.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "draw2d/interface_text.hpp"
#include "frontend/unicode_lower.hpp"
#include "net/session/server_address.hpp"
#include "ui/chat_screen.hpp"
#include "ui/text_fields.hpp"

namespace tovek::frontend {
namespace {

using draw2d::InterfaceGeometry;
using draw2d::measure_interface_text;
using namespace palette;

// Left, top, right and bottom of the title in its texture: the full width, and a strip of 124 out
// of 768 rows.
constexpr std::array<float, 4> kTitleUv = {0.0f, 80.0f / 768.0f, 1.0f, 204.0f / 768.0f};
// One mask per row from the top; draw_star takes bit 0 as the leftmost of 11 columns.
constexpr std::array<std::uint16_t, 11> kStarRows = {0x020, 0x070, 0x070, 0x7FF, 0x3FE, 0x1FC,
                                                     0x0F8, 0x1FC, 0x1DC, 0x38E, 0x202};
// Column and row of each dot of the tick, counted from the top left corner of the chip's 11 by 11
// box.
constexpr std::array<std::array<int, 2>, 7> kTick = {{{2, 5}, {3, 6}, {4, 7}, {5, 6}, {6, 5}, {7, 4}, {8, 3}}};

// Bundles what each drawing function needs. It holds references, so it must not outlive the
// geometry or the pointer facts it was made from; draw_front_end keeps it for one call.
struct Pen {
    InterfaceGeometry& g;
    // Pixels per layout unit. Sizes written as numbers in this code are units and must be
    // multiplied by it.
    float s;
    const PointerFacts& pointer;

    bool hovered(const Rect& r) const { return pointer.inside && rect_contains(r, pointer.position); }
    void fill(const Rect& r, const draw2d::Rgba& c) const { draw2d::push_solid_quad(g, r, c); }
    // A strip two units wide along the left edge, which tells focus from mere hovering.
    void focus_bar(const Rect& r) const { fill({r[0], r[1], 2.0f * s, r[3]}, kAccent); }
    // Centres a text 13 units high in the box, then raises it by 3 units. At scale 1, a box at y
    // 100 with a height of 28 gives 100 + 7.5 - 3 = 104.5.
    float label_y(const Rect& r) const { return r[1] + (r[3] - 13.0f * s) / 2.0f - 3.0f * s; }
    // Cut to the width.
    void text(float x, float y, std::string_view t, float width, const draw2d::Rgba& c) const {
        draw2d::draw_interface_text(g, x, y, s, draw2d::fit_interface_text(t, width, s), c);
    }
    // Does not cut, so it is meant for short labels that are known to have room.
    void whole_text(float x, float y, std::string_view t, const draw2d::Rgba& c) const {
        draw2d::draw_interface_text(g, x, y, s, t, c);
    }
    void centred(float x, float width, float y, std::string_view t, const draw2d::Rgba& c) const {
        const std::string_view fitted = draw2d::fit_interface_text(t, width, s);
        // Capped at the width, so the offset below is never negative and the text cannot start
        // left of its box.
        const float tw = std::min(measure_interface_text(fitted, s), width);
        draw2d::draw_interface_text(g, x + (width - tw) / 2.0f, y, s, fitted, c);
    }
    // Not cut either: a longer text grows to the left, which is why the server list measures its
    // columns first.
    void right_aligned(float right, float y, std::string_view t, const draw2d::Rgba& c) const {
        draw2d::draw_interface_text(g, right - measure_interface_text(t, s), y, s, t, c);
    }
};

void draw_front_button(const Pen& pen, const Rect& r, std::string_view label, bool focused, bool enabled) {
    // Focus highlights even a disabled button, while the pointer highlights only an enabled one.
    const bool highlighted = focused || (enabled && pen.hovered(r));
    if (highlighted) pen.fill(r, kHighlight);
    if (highlighted && focused) pen.focus_bar(r);
    const draw2d::Rgba& colour = highlighted ? kBright : enabled ? kNormal : kDim;
    // Leaves 6 units free at each side; a longer label is cut to fit.
    const float width = std::min(measure_interface_text(label, pen.s), r[2] - 12.0f * pen.s);
    pen.centred(r[0], r[2], pen.label_y(r), draw2d::fit_interface_text(label, width, pen.s), colour);
}

// Where the caret of the field being edited lies, for the input method.
struct EditedField {
    const ui::TextEditor& editor;
    bool caret_lit = false;
    // Refers to the local result of draw_front_end and is written only when the field is drawn
    // with focus.
    std::optional<std::array<float, 2>>& caret_point;
};

// A one-line text field: the editor while it has the focus, drawn as every
// edit field of the interface is, else its text, or the dim placeholder
// while the text is empty.
void draw_text_field(const Pen& pen, const Rect& field, const EditedField* edited, std::string_view text,
                     std::string_view placeholder) {
    const float s = pen.s;
    pen.fill(field, kHighlight);
    // The text is inset by 8 units at both sides, hence 16 off the width.
    const float x = field[0] + 8.0f * s, y = pen.label_y(field), width = field[2] - 16.0f * s;
    if (edited != nullptr) {
        pen.focus_bar(field);
        const float caret_x = ui::draw_edit_line(pen.g, edited->editor, x, y, width, s, edited->caret_lit);
        // The point lies 16 units below the top of the text, one line down, so it marks the
        // underside of the caret.
        edited->caret_point = std::array<float, 2>{caret_x, y + 16.0f * s};
    } else if (text.empty() && !placeholder.empty()) {
        pen.text(x, y, placeholder, width, kNormal);
    } else {
        pen.text(x, y, text, width, kBright);
    }
}

// The message packed into at most three lines no wider than the width.
void draw_message(const Pen& pen, float x, float y, float width, std::string_view message) {
    std::vector<std::string> lines;
    std::string line;
    for (const std::string_view word : white_space_words(message)) {
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        // Greedy packing: a word joins the line as long as both fit, else it starts the next one.
        if (measure_interface_text(candidate, pen.s) <= width) {
            line = std::move(candidate);
        } else {
            // The test matters when the very first word is too wide, which would otherwise leave
            // an empty line at the top.
            if (!line.empty()) lines.push_back(std::move(line));
            line = std::string(word);
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    // Lines after the third are not drawn. A single word wider than the width has a line of its
    // own and is cut by pen.text.
    for (std::size_t k = 0; k < lines.size() && k < 3; ++k) {
        pen.text(x, y + 16.0f * pen.s * static_cast<float>(k), lines[k], width, kAccent);
    }
}

// The cast drops the fraction: 23.9 ms reads "23 ms", or "23 ms (Relay)" for a relayed reply.
std::string ping_text(const settings::ProbeReply& reply) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(reply.round_trip).count();
    return std::to_string(ms) + " ms" + (reply.relayed ? " (Relay)" : "");
}

// The columns of one row: a status text across the middle, or details.
struct RowTexts {
    // When set, it takes the place of map, players and ping, which are then not drawn.
    std::optional<std::string> status;
    std::string players;
    std::string map;
    std::string ping;
};

// Names the map only for a server that accepts players. Otherwise 8 of 8 gives "Full" and 3 of 8
// gives "Closed"; an accepting server shows its map even when the counts are equal.
std::string details_map(const std::string& map, std::uint16_t players, std::uint16_t capacity, bool accepting) {
    if (accepting) return map;
    return players >= capacity ? "Full" : "Closed";
}

// Chooses what a row shows, in this order: a telling probe failure, the details from a listing,
// the details from a probe reply, and last a plain status.
RowTexts row_texts(const ServerBrowser& browser, const std::string& key) {
    RowTexts out;
    const std::optional<settings::ProbeOutcome> outcome = browser.row_outcome(key);
    const ServerEntry* entry = nullptr;
    if (auto it = browser.servers().find(key); it != browser.servers().end()) entry = &it->second;
    const auto* failure = outcome ? std::get_if<settings::ProbeFailure>(&*outcome) : nullptr;
    const auto* reply = outcome ? std::get_if<settings::ProbeReply>(&*outcome) : nullptr;
    // A missing reply or a lookup that ran out of time does not hide a listing's details. Without
    // a listing, these two failures still show as the status further down.
    if (failure && *failure != settings::ProbeFailure::NoResponse && *failure != settings::ProbeFailure::LookupTimedOut) {
        out.status = row_status_text(*outcome);
        return out;
    }
    // The listing wins over the probe reply for players and map, even when both are there; the
    // ping below comes from the reply alone.
    if (entry && entry->listing) {
        const Listing& l = *entry->listing;
        out.players = std::to_string(l.players) + "/" + std::to_string(l.capacity);
        out.map = details_map(l.map, l.players, l.capacity, l.accepting);
    } else if (reply) {
        out.players = std::to_string(reply->players) + "/" + std::to_string(reply->capacity);
        out.map = details_map(reply->map, reply->players, reply->capacity, reply->accepting);
    } else {
        out.status = outcome ? row_status_text(*outcome) : std::string("Not checked");
        return out;
    }
    // Only rows with details get this far. A check under way shows an ellipsis, a reply its time,
    // and a listed server that gave no reply a question mark.
    if (outcome && std::holds_alternative<settings::ProbeChecking>(*outcome)) {
        out.ping = "\xE2\x80\xA6";
    } else if (reply) {
        out.ping = ping_text(*reply);
    } else {
        out.ping = "?";
    }
    return out;
}

bool public_lists_waiting(const ServerBrowser& browser) {
    const PublicLists& lists = browser.public_lists();
    return lists.enabled && lists.waiting_for_first_list();
}

bool has_non_space(std::string_view text) { return !trim_white_space(text).empty(); }

// Draws each unbroken run of set bits as one quad instead of one per dot. Bits 2 to 4 set, for
// example, give a single quad at column 2, three units wide.
void draw_star(const Pen& pen, float x, float y) {
    const float s = pen.s;
    for (std::size_t row = 0; row < kStarRows.size(); ++row) {
        const std::uint16_t bits = kStarRows[row];
        int c = 0;
        while (c < 11) {
            if (((bits >> c) & 1u) == 0) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < 11 && ((bits >> c) & 1u) != 0) ++c;
            pen.fill({x + static_cast<float>(start) * s, y + static_cast<float>(row) * s,
                      static_cast<float>(c - start) * s, s},
                     kAccent);
        }
    }
}

// Draws a filter chip: a box with an optional tick and a label. While waiting it is dimmed and
// ignores the pointer, but still shows its focus and its tick.
void draw_chip(const Pen& pen, const Rect& r, std::string_view label, bool on, bool focused, bool waiting) {
    const float s = pen.s;
    const bool hovered = !waiting && pen.hovered(r);
    if (focused) {
        pen.fill(r, kHighlight);
        pen.focus_bar(r);
    } else if (hovered) {
        pen.fill(r, kHighlight);
    }
    draw2d::Rgba text = kNormal, box = kNormal;
    if (waiting) {
        text = box = kDim;
    } else if (on) {
        text = kBright;
        box = kAccent;
    } else if (focused || hovered) {
        text = box = kBright;
    }
    // Rounded to whole pixels so the thin lines of the box and the dots of the tick share one
    // grid.
    const float cx0 = std::round(r[0] + 8.0f * s), cy0 = std::round(r[1] + (r[3] - 11.0f * s) / 2.0f);
    // Four strips, each one unit thick, form the 11 by 11 frame and leave its inside open for the
    // tick.
    pen.fill({cx0, cy0, 11.0f * s, s}, box);
    pen.fill({cx0, cy0 + 10.0f * s, 11.0f * s, s}, box);
    pen.fill({cx0, cy0, s, 11.0f * s}, box);
    pen.fill({cx0 + 10.0f * s, cy0, s, 11.0f * s}, box);
    if (on) {
        for (const auto& [dx, dy] : kTick) {
            pen.fill({cx0 + static_cast<float>(dx) * s, cy0 + static_cast<float>(dy) * s, s, s}, box);
        }
    }
    // The label starts 8 units after the box. The 35 units taken off the width are 8 before the
    // box, 11 for it, 8 after it and 8 at the right end.
    pen.text(cx0 + 19.0f * s, pen.label_y(r), label, r[2] - 35.0f * s, text);
}

void draw_server_list(const Pen& pen, FrontEnd& front, const FrontLayout& lay, bool waiting, const EditedField& edit) {
    const float s = pen.s;
    ServerBrowser& browser = front.browser();
    draw_text_field(pen, lay.search_field,
                    front.focus.kind == FocusKind::Search && !waiting ? &edit : nullptr,
                    browser.filter.search, "Search name / map");
    draw_chip(pen, lay.free_slots_chip, "FREE SLOTS", browser.filter.free_slots_only,
              front.focus.kind == FocusKind::Filter && front.focus.index == 0, waiting);
    draw_chip(pen, lay.favorites_chip, "FAVORITES", browser.filter.favorites_only,
              front.focus.kind == FocusKind::Filter && front.focus.index == 1, waiting);

    const auto& rows = browser.rows();
    const std::size_t n = rows.size(), v = lay.visible_rows;
    // Written back to the browser, so a list that became shorter does not stay scrolled past its
    // end. With 20 rows and 8 visible the limit is 12; with no more rows than fit it is 0.
    browser.scroll = std::min(browser.scroll, n > v ? n - v : 0);
    const std::size_t first = browser.scroll, last = std::min(first + v, n);

    const float lx = lay.row_list[0], ly = lay.row_list[1], lw = lay.row_list[2];
    std::vector<RowTexts> texts;
    // Starting widths, so the columns keep their places for ordinary values and widen only when a
    // visible row needs more.
    float pingw = measure_interface_text("9999 ms", s), playersw = measure_interface_text("PLAYERS", s);
    for (std::size_t i = first; i < last; ++i) {
        // The texts are made before anything is drawn, because the column positions depend on the
        // widest visible ping and player count.
        texts.push_back(row_texts(browser, rows[i]));
        pingw = std::max(pingw, measure_interface_text(texts.back().ping, s));
        playersw = std::max(playersw, measure_interface_text(texts.back().players, s));
    }
    // Columns are laid out from the right edge. At scale 1 with lx 0, lw 600, pingw 50 and
    // playersw 60, the map starts at 300, the ping ends at 592 and the players end at 592 - 50 -
    // 16 = 526.
    const float mx = lx + lw / 2.0f, pr = lx + lw - 8.0f * s, plr = pr - pingw - 16.0f * s;
    // In the same example 526 - 60 - 16 - 300 leaves 150 for the map. A narrow panel or a wide
    // ping could make this negative, so it stops at 0.
    const float map_width = std::max(0.0f, plr - playersw - 16.0f * s - mx);
    const float name_width = mx - (lx + 26.0f * s) - 16.0f * s;
    // A status text has the whole right half, as it replaces all three columns.
    const float status_width = pr - mx;
    const float hy = ly - 24.0f * s;
    pen.whole_text(lx + 26.0f * s, hy, "SERVER", kNormal);
    pen.whole_text(mx, hy, "MAP", kNormal);
    pen.right_aligned(plr, hy, "PLAYERS", kNormal);
    pen.right_aligned(pr, hy, "PING", kNormal);

    for (std::size_t i = first; i < last; ++i) {
        const std::string& key = rows[i];
        const float y = ly + static_cast<float>(i - first) * lay.row_pitch;
        const Rect box{lx, y, lw, lay.row_height};
        const bool selected = browser.selection == i;
        // The selected row is highlighted while anything has the focus, for instance a button that
        // acts on it; the focus bar appears only when the list itself has it.
        if ((front.focus.kind != FocusKind::None && selected) || (!waiting && pen.hovered(box))) {
            pen.fill(box, kHighlight);
        }
        if (front.focus.kind == FocusKind::List && selected) pen.focus_bar(box);
        const auto entry = browser.book_entry(key);
        if (entry && entry->favorite) {
            draw_star(pen, std::round(lx + 8.0f * s), std::round(y + (28.0f * s - 11.0f * s) / 2.0f));
        }
        const float ty_row = pen.label_y(box);
        // Falls back to the row's key when the server is unknown or has an empty name.
        std::string_view name = key;
        if (auto it = browser.servers().find(key); it != browser.servers().end() && !it->second.name.empty()) {
            name = it->second.name;
        }
        pen.text(lx + 26.0f * s, ty_row, name, name_width, kBright);
        // The texts begin at the first visible row, the rows at the start of the list, hence the
        // offset.
        const RowTexts& t = texts[i - first];
        if (t.status) {
            pen.text(mx, ty_row, *t.status, status_width, kNormal);
        } else {
            pen.right_aligned(plr, ty_row, t.players, kNormal);
            pen.text(mx, ty_row, t.map, map_width, kNormal);
            pen.right_aligned(pr, ty_row, t.ping, kNormal);
        }
    }
    if (n == 0) {
        const float iw = lay.panel[2] - 32.0f * s;
        std::string_view text = "No servers found. Scan your LAN or use Direct join.";
        // Active filters are tested first, since they can empty a list that does hold servers. A
        // search made only of white space does not count as a filter.
        if (browser.filter.free_slots_only || browser.filter.favorites_only || has_non_space(browser.filter.search)) {
            text = "No servers match these filters.";
        } else if (public_lists_waiting(browser)) {
            text = "Looking for public servers\xE2\x80\xA6";
        }
        // Centres the line over the height of the visible rows, taken as 30 units each, with the
        // same 13 and 3 unit correction as label_y.
        pen.centred(lx, iw, ly + (30.0f * s * static_cast<float>(v) - 13.0f * s) / 2.0f - 3.0f * s, text, kNormal);
    }
}

void draw_home(const Pen& pen, const FrontEnd& front, const FrontLayout& lay, std::string_view player_name) {
    const float s = pen.s;
    const float x0 = lay.panel[0], y0 = lay.panel[1], pw = lay.panel[2];
    // The divisor is 1024 / 124, the shape of the strip named by kTitleUv, so the title is not
    // stretched.
    draw2d::push_interface_quad(pen.g, {x0 + (pw - 240.0f * s) / 2.0f, y0 + 24.0f * s, 240.0f * s, 240.0f * s / 8.258064f},
                                kTitleUv, kBright);
    const std::size_t n = front.home_entry_count();
    for (std::size_t k = 0; k < n; ++k) {
        const Rect& r = lay.menu_items[k];
        const bool hovered = pen.hovered(r);
        // The selection is kept while the focus is hidden, but then not drawn.
        const bool selected = k == front.home_selection && front.focus_shown;
        if (hovered || selected) pen.fill(r, kHighlight);
        if (selected) pen.focus_bar(r);
        pen.whole_text(r[0] + 8.0f * s, pen.label_y(r), kHomeEntries[k], hovered || selected ? kBright : kNormal);
    }
    const float iw = pw - 32.0f * s;
    const std::string line = "Playing as " + std::string(player_name);
    // The menus' notice (a refused download page) takes two lines of the
    // panel's foot, the player's name moving up to make room.
    const auto notice = ui::wrap_text_spans(front.host().menu_notice(), iw, s, 2);
    // Seven entries reach further down than fewer do, so the name moves lower. With a notice it
    // stands at 302 and the two notice lines follow at 318 and 334.
    const float line_y = y0 + (n == 7 ? (notice.empty() ? 322.0f : 302.0f) : 292.0f) * s;
    pen.text(x0 + 16.0f * s, line_y, line, iw, kNormal);
    for (std::size_t i = 0; i < notice.size(); ++i)
        pen.text(x0 + 16.0f * s, line_y + (16.0f + 16.0f * static_cast<float>(i)) * s, notice[i], iw, kAccent);
}

// Draws both the server list and the direct join screen. They share the buttons, the back button
// and the message line; only direct join has the address field.
void draw_form(const Pen& pen, FrontEnd& front, const FrontLayout& lay, bool waiting, const EditedField& edit) {
    const float s = pen.s;
    const float L = lay.panel[0] + 16.0f * s, iw = lay.panel[2] - 32.0f * s;
    const bool servers = front.screen == FrontScreen::Servers;
    const ServerBrowser& browser = front.browser();
    pen.whole_text(L, lay.panel[1] + 18.0f * s, servers ? "SERVER LIST" : "DIRECT JOIN", kAccent);
    draw_front_button(pen, lay.back, "BACK", front.focus.kind == FocusKind::Back, true);
    if (!servers) {
        pen.whole_text(L, lay.panel[1] + 56.0f * s, "SERVER ADDRESS", kNormal);
        draw_text_field(pen, lay.address_field,
                        front.focus.kind == FocusKind::Address && !waiting ? &edit : nullptr,
                        front.address_text, {});
    }
    bool favorite = false;
    // The address must parse before it is looked up, so a half-typed one leaves the button reading
    // FAVORITE.
    if (net::parse_server_address(front.address_text, 27777)) {
        const auto entry = browser.book_entry(front.address_text);
        favorite = entry && entry->favorite;
    }
    const bool busy = browser.status().busy() || public_lists_waiting(browser);
    // The order must match lay.buttons, browser_button_states() and the focus index, since all of
    // them are read with the same k.
    const std::array<std::string_view, kFrontButtons> labels = {
        "JOIN", favorite ? "UNFAVORITE" : "FAVORITE", browser.forget_armed ? "CONFIRM FORGET" : "FORGET",
        browser.lan_scan_open() ? "SCANNING\xE2\x80\xA6" : "SCAN LAN", busy ? "CHECKING\xE2\x80\xA6" : "REFRESH"};
    const auto states = front.browser_button_states();
    // Direct join shows only the first three: join, favorite and forget. Scanning and refreshing
    // belong to the list.
    const std::size_t count = servers ? kFrontButtons : 3;
    for (std::uint8_t k = 0; k < count; ++k) {
        draw_front_button(pen, lay.buttons[k], labels[k], front.focus.kind == FocusKind::Button && front.focus.index == k,
                    states[k]);
    }
    if (servers) draw_server_list(pen, front, lay, waiting, edit);
    // The question takes the message line for itself, so the messages below wait until it is
    // answered or withdrawn.
    if (browser.forget_armed) {
        pen.text(L, lay.message_y, "Forget this server's history, favorite and remembered identity?", iw, kBright);
        return;
    }
    // Points at the first message that is set: the front end's own status, then an error of the
    // server book, then the notice of the public lists.
    const std::optional<std::string>* message = nullptr;
    if (front.front_status) {
        message = &front.front_status;
    } else if (browser.book_error()) {
        message = &browser.book_error();
    } else if (browser.public_lists().notice()) {
        message = &browser.public_lists().notice();
    }
    if (message) draw_message(pen, L, lay.message_y, iw, **message);
}

// Has two forms. While waiting it shows the progress and a CANCEL button; afterwards it shows why
// the attempt ended, with BACK and, for a server, TRY AGAIN.
void draw_joining(const Pen& pen, const FrontEnd& front, const FrontLayout& lay, const JoiningFacts& facts,
                  bool waiting) {
    const float s = pen.s;
    const float x0 = lay.panel[0], y0 = lay.panel[1], pw = lay.panel[2];
    const float L = x0 + 16.0f * s, iw = pw - 32.0f * s;
    pen.centred(L, iw, y0 + 24.0f * s, joining_title(facts, waiting), kAccent);
    std::string second = "Replay";
    if (!facts.replay_playback) {
        second = front.address_text;
        if (auto it = front.browser().servers().find(front.address_text);
            it != front.browser().servers().end() && !it->second.name.empty()) {
            second = it->second.name;
        }
        // Without a known name the line reads "SERVER", so the bare address is not shown here.
        if (second == front.address_text) second = "SERVER";
    }
    pen.centred(L, iw, y0 + 56.0f * s, second, kBright);
    if (waiting) {
        pen.centred(L, iw, y0 + 112.0f * s, joining_progress(facts), kBright);
        if (facts.state == net::SessionPhase::Loading) {
            // At least 1, so a total not yet known does not divide by zero. With 30 of 120 done
            // the bar is a quarter full, and the cap keeps it inside its track when done exceeds
            // the total.
            const float total = static_cast<float>(std::max<std::uint64_t>(facts.total, 1));
            const float f = std::min(1.0f, static_cast<float>(facts.done) / total);
            pen.fill({x0 + 32.0f * s, y0 + 150.0f * s, pw - 64.0f * s, 2.0f * s}, kHighlight);
            pen.fill({x0 + 32.0f * s, y0 + 150.0f * s, (pw - 64.0f * s) * f, 2.0f * s}, kAccent);
        }
    } else {
        std::string message;
        // The first reason present wins, from the front end's status down to the disconnect
        // reason; the fixed sentences are the last resort.
        if (front.front_status) {
            message = *front.front_status;
        } else if (facts.status_message) {
            message = *facts.status_message;
        } else if (facts.disconnect_reason) {
            message = *facts.disconnect_reason;
        } else {
            message = facts.replay_playback ? "The replay ended before the view was ready."
                                            : "The connection ended before the game was ready.";
        }
        // At most four lines, drawn at 112, 128, 144 and 160 units below the panel's top.
        const auto lines = ui::wrap_text_spans(message, iw, s, 4);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            pen.centred(L, iw, y0 + (112.0f + 16.0f * static_cast<float>(i)) * s, lines[i], kBright);
        }
    }
    draw_front_button(pen, lay.back, waiting ? "CANCEL" : "BACK", front.focus.kind == FocusKind::Back, true);
    // A failed replay has no server to try again, so it only offers the way back.
    if (!waiting && !facts.replay_playback) {
        draw_front_button(pen, lay.buttons[0], "TRY AGAIN", front.focus.kind == FocusKind::Button && front.focus.index == 0,
                    true);
    }
}

}  // namespace

// A pending seek changes the title only while waiting; once that is over, any replay that did not
// open reads as failed. For a server, stats_playing separates a game that was lost from one that
// never began.
std::string joining_title(const JoiningFacts& facts, bool awaiting) {
    if (facts.replay_playback) {
        if (facts.seek_pending && awaiting) return "REWINDING REPLAY";
        return awaiting ? "OPENING REPLAY" : "REPLAY FAILED";
    }
    if (awaiting) return "JOINING SERVER";
    return facts.stats_playing ? "DISCONNECTED" : "CONNECTION FAILED";
}

// The first matching state wins, so a stalled link is reported even during loading. A replay
// branches off before the network steps, none of which apply to it.
std::string joining_progress(const JoiningFacts& facts) {
    // Shared by replays and joins. Content comes before the map: unresolved content is named
    // first, then the map until it is installed, then the synchronizing.
    const auto loading_text = [&]() -> std::string {
        if (!facts.content_resolved) return facts.content_loading ? "Loading content\xE2\x80\xA6" : "Preparing content\xE2\x80\xA6";
        return facts.map_installed ? "Synchronizing match\xE2\x80\xA6" : "Loading map\xE2\x80\xA6";
    };
    using net::SessionPhase;
    if (facts.replay_playback) {
        if (facts.seek_pending) return "Rewinding\xE2\x80\xA6";
        if (facts.state == SessionPhase::Playing) return "Preparing replay view\xE2\x80\xA6";
        if (facts.state == SessionPhase::Loading) return loading_text();
        return "Opening replay\xE2\x80\xA6";
    }
    if (facts.link_stalled) return "Reconnecting\xE2\x80\xA6";
    if (facts.route_pending) return "Establishing connection\xE2\x80\xA6";
    if (facts.lookup_pending) return "Looking up server\xE2\x80\xA6";
    if (facts.state == SessionPhase::Loading) return loading_text();
    // The session may already be playing while its first view is not ready; without this line the
    // text would fall back to the connecting message.
    if (facts.state == SessionPhase::Playing && !facts.presented_view_current) return "Preparing view\xE2\x80\xA6";
    return "Establishing secure connection\xE2\x80\xA6";
}

// Returns where the caret of the edited field lies, or nothing when no field was drawn with focus.
std::optional<std::array<float, 2>> draw_front_end(InterfaceGeometry& geometry, FrontEnd& front,
                                                   const FrontDrawFacts& facts) {
    const FrontLayout lay = front.layout();
    const auto size = front.host().surface_size();
    const Pen pen{geometry, lay.scale, facts.pointer};
    pen.fill({0.0f, 0.0f, size[0], size[1]}, kBackdrop);
    std::optional<std::array<float, 2>> caret_point;
    // With the menu open only the backdrop is drawn, and the focus is left unsettled.
    if (facts.menu_open) return caret_point;
    // Must come before the drawing functions, which read the focus to choose highlights and the
    // edited field.
    front.settle_front_focus();
    pen.fill(lay.panel, kPanel);
    // Asked once and passed on, so the whole screen agrees on whether it is still waiting.
    const bool waiting = front.host().awaiting_session_view();
    switch (front.screen) {
        case FrontScreen::Home: draw_home(pen, front, lay, facts.player_name); break;
        case FrontScreen::Servers:
        case FrontScreen::Direct: {
            // A field being edited has the keyboard: its caret blinks.
            const EditedField edit{front.editor(), facts.caret_lit, caret_point};
            draw_form(pen, front, lay, waiting, edit);
            break;
        }
        case FrontScreen::Joining: draw_joining(pen, front, lay, facts.joining, waiting); break;
    }
    return caret_point;
}

}  // namespace tovek::frontend
