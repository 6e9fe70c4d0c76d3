/*
 * Wraps the messages that pass the filter into lines and maps points, selections and scroll steps
 * onto them. ChatLog::rewrap builds the lines, and position_at and scroll_chat_history count in
 * what it last built, so it has to run first. Lines are stored oldest first, while scroll counts
 * from the bottom, with 0 showing the newest. Lines and positions hold message ids and byte
 * offsets instead of pointers, so a message that has left the ring is noticed on lookup.
 */
#include "ui/chat_log.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "defs/utf8.hpp"
#include "ui/text_fields.hpp"
#include "ui/text_segments.hpp"

namespace tovek::ui {

namespace {

std::size_t skip_white_space(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        const auto d = defs::utf8::decode(text, at);
        if (!d.valid || !defs::utf8::is_white_space(d.cp)) break;
        at += d.size;
    }
    return at;
}

// Appends one byte range per line, end exclusive. White space skipped after a break belongs to no
// line.
void wrap_message(std::vector<WrappedLine>& lines, const FeedMessage& m, float width, float scale,
                  const draw2d::PixelFontTable& font) {
    const std::string_view text = m.text;
    const std::vector<std::size_t> bounds = grapheme_boundaries(text);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view rest = text.substr(pos);
        std::size_t j = draw2d::fit_interface_text(rest, width, scale, font).size();
        if (j < rest.size()) {
            // Back to the last grapheme boundary at or before the fitted end.
            const auto it = std::upper_bound(bounds.begin(), bounds.end(), pos + j);
            // The fitted end may cut a grapheme, so go back to the boundary before it. If not even
            // one grapheme fits, j becomes 0 and wrapping stops, as pos could no longer advance.
            const std::size_t boundary = it == bounds.begin() ? pos : *std::prev(it);
            j = boundary > pos ? boundary - pos : 0;
            if (j == 0) return;
            // Break at the last space before the end when it lies beyond the
            // first third of the line.
            const std::size_t space = rest.substr(0, j).rfind(' ');
            // With 30 bytes fitted, a space at 12 ends the line there, but one at 8 is ignored and
            // the word is split at 30. An accepted space is at least 1, so each line makes
            // progress.
            if (space != std::string_view::npos && space > j / 3) j = space;
        }
        lines.push_back({pos, pos + j, m.id});
        pos = skip_white_space(text, pos + j);
    }
}

}  // namespace

// Null both for a message that has left the ring and for one the filter hides.
const FeedMessage* visible_message(const InterfaceMessages& messages, std::uint64_t id) noexcept {
    const FeedMessage* m = messages.messages.find_id(id);
    return m != nullptr && channel_passes(m->channel, messages.filter) ? m : nullptr;
}

void ChatLog::rewrap(InterfaceMessages& messages, float width, float scale, const draw2d::PixelFontTable& font) {
    if (wrapped_revision == messages.message_counter && width == wrapped_width && scale == wrapped_scale &&
        wrapped_filter == messages.filter)
        return;
    // A selection needs both its ends visible; messages between them are not checked here.
    if (selection && (visible_message(messages, selection->anchor.message) == nullptr ||
                      visible_message(messages, selection->focus.message) == nullptr)) {
        clear_pointer_state();
    }
    // Line indices shift below, so the bottom visible line is remembered by message and byte. At
    // scroll 0 nothing is remembered and the view stays on the newest line.
    std::optional<ChatPosition> bottom;
    if (messages.scroll > 0 && messages.scroll < lines.size()) {
        // With 10 lines and scroll 3 this is index 6.
        const WrappedLine& line = lines[lines.size() - 1 - messages.scroll];
        bottom = ChatPosition{line.message, line.start};
    }
    const auto& entries = messages.messages.entries();
    // A ring whose counter went back is another ring: wrapped whole.
    const bool same_layout = wrapped_filter == messages.filter && width == wrapped_width && scale == wrapped_scale &&
                             messages.message_counter >= wrapped_revision;
    std::uint64_t wrap_after = 0;
    if (same_layout) {
        // Message ids only grow: drop the lines of messages that left the
        // ring, then wrap only what arrived since.
        const std::uint64_t first = entries.empty() ? std::numeric_limits<std::uint64_t>::max() : entries.front().id;
        // Lines are in order of message id, so those to drop are all at the front. For an empty
        // ring first is the largest value and every line goes.
        lines.erase(lines.begin(), std::find_if(lines.begin(), lines.end(),
                                                [&](const WrappedLine& l) { return l.message >= first; }));
        wrap_after = wrapped_last_id;
    } else {
        lines.clear();
    }
    for (const FeedMessage& m : entries) {
        if (same_layout && m.id <= wrap_after) continue;
        if (m.text.empty() || !channel_passes(m.channel, messages.filter)) continue;
        wrap_message(lines, m, width, scale, font);
    }
    wrapped_filter = messages.filter;
    if (!entries.empty()) wrapped_last_id = std::max(wrapped_last_id, entries.back().id);
    if (bottom) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].message == bottom->message && lines[i].start <= bottom->byte && bottom->byte < lines[i].end) {
                // The inverse of the index above. If two lines arrive below index 6 of 10, scroll
                // becomes 12 - 7 = 5 and the same line stays at the bottom.
                messages.scroll = lines.size() - (i + 1);
                break;
            }
        }
    }
    wrapped_revision = messages.message_counter;
    wrapped_width = width;
    wrapped_scale = scale;
}

std::optional<ChatPosition> ChatLog::position_at(const InterfaceMessages& messages, float x, float y, float scale,
                                                 const draw2d::PixelFontTable& font) const {
    const std::uint64_t n = std::min<std::uint64_t>(rows, lines.size());
    if (n == 0) return std::nullopt;
    // Rows are counted upwards from the lower edge, starting at 1: at scale 1, a point 20 above it
    // gives ceil(20 / 17) = 2. Points beyond either edge are clamped to the nearest row, so a drag
    // outside still finds a line.
    const float from_bottom = std::ceil((lines_rect[1] + lines_rect[3] - y) / (17.0f * scale));
    std::uint64_t r = 1;
    if (from_bottom >= static_cast<float>(n))
        r = n;
    else if (from_bottom > 1.0f)
        r = static_cast<std::uint64_t>(from_bottom);
    // Row 1 with scroll 3 gives 4 back from the end, index 6 of 10 lines.
    const std::uint64_t back = r + messages.scroll;
    if (back > lines.size()) return std::nullopt;
    const WrappedLine& line = lines[lines.size() - back];
    // The message may have left the ring since the last wrap.
    const FeedMessage* m = messages.messages.find_id(line.message);
    if (m == nullptr) return std::nullopt;
    const std::string_view text = std::string_view(m->text).substr(line.start, line.end - line.start);
    // The offset found is within the line; adding line.start makes it one within the message.
    return ChatPosition{line.message, line.start + text_offset_at(text, x - lines_rect[0], scale, font)};
}

const ChatRegion* ChatLog::region_at(float x, float y) const noexcept {
    // Searched backwards, so where regions overlap the one added last wins.
    for (auto it = regions.rbegin(); it != regions.rend(); ++it)
        if (rect_holds(it->rect, x, y)) return &*it;
    return nullptr;
}

std::optional<std::string> ChatLog::selection_text(const InterfaceMessages& messages) const {
    if (!selection || selection->anchor == selection->focus) return std::nullopt;
    // A drag may run upwards, so the two ends are put in text order first.
    const ChatPosition from = std::min(selection->anchor, selection->focus);
    const ChatPosition to = std::max(selection->anchor, selection->focus);
    if (visible_message(messages, from.message) == nullptr || visible_message(messages, to.message) == nullptr)
        return std::nullopt;
    std::string out;
    bool first = true;
    // Copies from the messages, not the wrapped lines, so wrapping adds no line breaks; a newline
    // stands only between messages.
    for (const FeedMessage& m : messages.messages.entries()) {
        if (m.id < from.message || m.id > to.message || !channel_passes(m.channel, messages.filter)) continue;
        std::size_t start = 0;
        std::size_t end = m.text.size();
        // end is settled first because start is clamped to it. Within "hello world", bytes 2 to 5
        // give "llo".
        if (m.id == to.message && to.byte <= m.text.size()) end = to.byte;
        if (m.id == from.message) start = std::min<std::size_t>(from.byte, end);
        if (!first) out.push_back('\n');
        out.append(m.text, start, end - start);
        first = false;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

void scroll_chat_history(const ChatLog& chat, InterfaceMessages& messages, bool up, std::uint64_t lines) {
    std::uint64_t scroll = messages.scroll;
    // Adding stops at the largest value instead of wrapping round, so a huge step ends at the top.
    if (up)
        scroll = scroll > std::numeric_limits<std::uint64_t>::max() - lines ? std::numeric_limits<std::uint64_t>::max()
                                                                              : scroll + lines;
    else
        scroll = scroll > lines ? scroll - lines : 0;
    // The top is reached when the oldest line is in the top row: 50 lines in 10 rows allow a
    // scroll of 40. Fewer lines than rows allow none.
    const std::uint64_t max = chat.lines.size() > chat.rows ? chat.lines.size() - chat.rows : 0;
    messages.scroll = std::min(scroll, max);
    // Back at the bottom the newest line is in view, so nothing is left unread.
    if (messages.scroll == 0) messages.unread = 0;
}

// Open lines match an open key, team lines only a key of the same team, and the channel number
// must agree in both cases.
std::uint64_t count_lines_in_channel(const std::deque<SentMessage>& history, ChannelKey key) noexcept {
    std::uint64_t n = 0;
    for (const SentMessage& m : history) {
        if (m.channel.channel != key.channel) continue;
        if ((m.channel.scope == kScopeOpen && key.scope == kScopeOpen) ||
            (m.channel.scope == kScopeTeam && key.scope == kScopeTeam && m.channel.team == key.team))
            ++n;
    }
    return n;
}

}  // namespace tovek::ui
