#pragma once
// The chat screen's view of the message ring: the messages of the selected
// channel wrapped into display lines, the scroll position and the lines that
// arrived while scrolled back, a text selection across messages, the
// clickable regions drawn last frame, and the sent-message history that the
// input line recalls. Lines name messages by id and byte offsets; no text is
// copied.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "draw2d/interface_text.hpp"
#include "draw2d/pixel_font.hpp"
#include "ui/message_ring.hpp"
#include "ui/rect.hpp"

namespace tovek::ui {

// A place in a message's text.
struct ChatPosition {
    std::uint64_t message = 0;
    std::uint64_t byte = 0;
    friend auto operator<=>(const ChatPosition&, const ChatPosition&) = default;
};

struct ChatSelection {
    ChatPosition anchor;
    ChatPosition focus;
    friend bool operator==(const ChatSelection&, const ChatSelection&) = default;
};

struct WrappedLine {
    std::uint64_t start = 0;  // byte offsets into the message text, end exclusive
    std::uint64_t end = 0;
    std::uint64_t message = 0;
    friend bool operator==(const WrappedLine&, const WrappedLine&) = default;
};

// Region kinds; a press that hit none is kNoRegion, no press at all kNoPress.
inline constexpr std::int64_t kNoPress = -2;
inline constexpr std::int64_t kNoRegion = -1;
inline constexpr std::int64_t kRegionSender = 0;
inline constexpr std::int64_t kRegionLink = 1;
inline constexpr std::int64_t kRegionChannel = 2;
inline constexpr std::int64_t kRegionLatest = 3;

struct RegionPayload {
    std::uint64_t message = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const RegionPayload&, const RegionPayload&) = default;
};

// Left and top edges inside, right and bottom edges outside.
inline bool rect_holds(const Rect& r, float x, float y) noexcept {
    return x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3];
}

struct ChatRegion {
    std::int64_t kind = kNoRegion;
    RegionPayload payload;
    Rect rect{};
};

struct ChatPress {
    std::int64_t kind = kNoPress;
    RegionPayload payload;
    std::array<float, 2> point{};
    bool dragged = false;
};

// One Tab-completion candidate: a command or text (kind 0) or a player.
struct CompletionCandidate {
    std::uint8_t kind = 0;
    std::uint64_t player_id = 0;
    std::string inserted;
    std::string shown;
};

struct CompletionState {
    bool cycling = false;
    std::uint64_t index = 0;
    std::string base;
    std::vector<CompletionCandidate> candidates;
    std::string completed;
    std::uint64_t span_start = 0;
    std::uint64_t span_end = 0;
    std::uint64_t caret = 0;
};

struct SentMessage {
    std::string text;
    ChannelKey channel;
};
inline constexpr std::size_t kSentHistoryCapacity = 32;

class ChatLog {
public:
    std::optional<ChatSelection> selection;
    std::optional<CompletionState> completion;
    ChatPress press;
    std::vector<WrappedLine> lines;
    std::string draft;
    std::vector<ChatRegion> regions;
    std::uint64_t wrapped_revision = 0;
    float wrapped_width = 0.0f;
    float wrapped_scale = 0.0f;
    // The filter the lines were wrapped under and the newest message id they
    // cover: with the same width, scale and filter only new messages are
    // wrapped and the lines of messages that left the ring dropped.
    std::optional<ChannelKey> wrapped_filter;
    std::uint64_t wrapped_last_id = 0;
    Rect input_rect{};
    Rect lines_rect{};
    std::uint64_t rows = 0;
    bool dragging_input = false;

    // Clears the selection, the press and the input drag.
    void clear_pointer_state() noexcept {
        selection.reset();
        press = ChatPress{};
        dragging_input = false;
    }

    // Rebuilds the display lines of the messages that pass the filter, for
    // the width and scale; nothing when neither they nor the messages
    // changed. A remembered bottom line stays at the bottom.
    void rewrap(InterfaceMessages& messages, float width, float scale,
                const draw2d::PixelFontTable& font = draw2d::builtin_pixel_font());
    // The text position under a pointer in the lines area.
    std::optional<ChatPosition> position_at(const InterfaceMessages& messages, float x, float y, float scale,
                                            const draw2d::PixelFontTable& font = draw2d::builtin_pixel_font()) const;
    // The last region drawn whose rectangle holds the point.
    const ChatRegion* region_at(float x, float y) const noexcept;
    // The selected text of the messages that pass the filter, joined by line
    // feeds; none when nothing is selected.
    std::optional<std::string> selection_text(const InterfaceMessages& messages) const;
};

// Whether a message with this id is still in the ring and shows under the
// filter.
const FeedMessage* visible_message(const InterfaceMessages& messages, std::uint64_t id) noexcept;

// Scrolls the history by `lines` (older when up), saturating, then clamps
// to the lines the layout grants; back at the newest line nothing is unread.
void scroll_chat_history(const ChatLog& chat, InterfaceMessages& messages, bool up, std::uint64_t lines);

// The sent messages of one channel: those whose key has the channel and the
// same scope (and team, when team-restricted).
std::uint64_t count_lines_in_channel(const std::deque<SentMessage>& history, ChannelKey key) noexcept;

}  // namespace tovek::ui
