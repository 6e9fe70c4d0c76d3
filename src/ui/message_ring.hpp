#pragma once
// The interface's short-lived text lines: the last 64 chat, feed, status
// and help lines, and the last 8 combat lines. Producers only append; a full
// ring drops its oldest entry; expiry only decides what the HUD still shows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/clock.hpp"

namespace tovek::ui {

using Rgba = std::array<float, 4>;

struct TextSpan {
    std::uint64_t start = 0;  // byte offsets, end exclusive
    std::uint64_t end = 0;
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The sender of a chat line and where their name sits in its text.
struct MessageSender {
    std::uint64_t player_id = 0;
    std::uint64_t name_start = 0;
    std::uint64_t name_end = 0;
};

inline constexpr std::uint8_t kScopeOpen = 0;     // a chat line for everyone on the channel
inline constexpr std::uint8_t kScopeTeam = 1;     // a team-restricted chat line
inline constexpr std::uint8_t kScopeNotChat = 2;  // game, status, combat and help lines
inline constexpr std::uint8_t kChannelAll = 0;
inline constexpr std::uint8_t kChannelTeam = 1;

struct ChannelKey {
    std::uint8_t scope = kScopeNotChat;
    std::uint8_t team = 0;
    std::uint8_t channel = kChannelAll;

    std::uint32_t packed() const noexcept { return scope | (team << 8) | (std::uint32_t{channel} << 16); }
    friend bool operator==(const ChannelKey&, const ChannelKey&) = default;
};

// Whether a line of channel `line` shows under `filter`: ALL shows
// everything; otherwise chat lines of the same channel whose scopes are both
// open, or both team-restricted to the same team.
bool channel_passes(ChannelKey line, ChannelKey filter) noexcept;

struct FeedMessage {
    std::optional<MessageSender> sender;
    std::string text;
    std::vector<TextSpan> links;
    os::MonotonicTime expires_at{};
    std::uint64_t id = 0;
    Rgba colour{};
    ChannelKey channel{};
};

// Finds the web links of a line (the shell's link rule).
using LinkFinder = std::vector<TextSpan> (*)(std::string_view text);

class MessageRing {
public:
    // Appends, first dropping the oldest entry when `capacity` (nonzero) is
    // reached. The entry has no sender, id 0 and the not-chat channel.
    FeedMessage& push(std::size_t capacity, std::string text, const Rgba& colour, os::MonotonicTime expires_at,
                      LinkFinder find_links = nullptr);

    const std::deque<FeedMessage>& entries() const noexcept { return entries_; }
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    // By message id; none when it has been pushed out.
    const FeedMessage* find_id(std::uint64_t id) const noexcept;

private:
    std::deque<FeedMessage> entries_;
};

inline constexpr std::size_t kMessageCapacity = 64;
inline constexpr std::size_t kCombatFeedCapacity = 8;
inline constexpr std::chrono::seconds kMessageLifetime{12};

inline constexpr Rgba kStatusLineColour = {1.0f, 0.74f, 0.24f, 1.0f};
inline constexpr Rgba kHelpLineColour = {0.66f, 0.7f, 0.72f, 1.0f};
inline constexpr Rgba kCombatLineColour = {0.94f, 0.94f, 0.94f, 1.0f};

// The two rings with the chat log's counters that belong to them.
struct InterfaceMessages {
    MessageRing messages;
    MessageRing combat_feed;
    std::uint64_t message_counter = 0;  // ids are never reused
    std::uint64_t scroll = 0;           // wrapped lines scrolled back; 0 shows the newest
    std::uint64_t unread = 0;
    ChannelKey filter{kScopeOpen, 0, kChannelAll};
    LinkFinder find_links = nullptr;

    // The one way to add a line to `messages`: expires 12 s after now, takes
    // the next id, and counts as unread when the history is scrolled back
    // and the line shows under the filter. The caller may fill `sender`.
    FeedMessage& push_message(os::MonotonicTime now, std::string text, const Rgba& colour, ChannelKey channel);
    // The one way to add a line to `combat_feed`: white, shown until
    // `expires_at`, its links found like those of every other line.
    FeedMessage& push_combat_line(os::MonotonicTime expires_at, std::string text);
};

}  // namespace tovek::ui
