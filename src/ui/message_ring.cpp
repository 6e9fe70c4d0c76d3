/*
 * Keeps bounded lists of feed and combat lines and decides which lines a channel filter lets
 * through. A push drops the oldest line at capacity, and push_message then gives the new one its
 * id and channel.
 */
#include "ui/message_ring.hpp"

namespace tovek::ui {

bool channel_passes(ChannelKey line, ChannelKey filter) noexcept {
    if (filter.channel == kChannelAll) return true;
    // Under a specific filter, lines outside chat are hidden; team lines must also match the
    // filter's team.
    if (line.scope == kScopeNotChat || line.channel != filter.channel) return false;
    if (line.scope == kScopeOpen && filter.scope == kScopeOpen) return true;
    return line.scope == kScopeTeam && filter.scope == kScopeTeam && line.team == filter.team;
}

FeedMessage& MessageRing::push(std::size_t capacity, std::string text, const Rgba& colour,
                               os::MonotonicTime expires_at, LinkFinder find_links) {
    // A capacity of 0 means no limit.
    if (capacity != 0 && entries_.size() >= capacity) entries_.pop_front();
    FeedMessage m;
    // Links are searched before the text is moved away on the next line.
    if (find_links != nullptr) m.links = find_links(text);
    m.text = std::move(text);
    m.expires_at = expires_at;
    m.colour = colour;
    m.channel = ChannelKey{kScopeNotChat, 0, kChannelAll};
    entries_.push_back(std::move(m));
    return entries_.back();
}

const FeedMessage* MessageRing::find_id(std::uint64_t id) const noexcept {
    for (const FeedMessage& m : entries_) {
        if (m.id == id) return &m;
    }
    return nullptr;
}

FeedMessage& InterfaceMessages::push_message(os::MonotonicTime now, std::string text, const Rgba& colour,
                                             ChannelKey channel) {
    FeedMessage& m = messages.push(kMessageCapacity, std::move(text), colour, now + kMessageLifetime, find_links);
    ++message_counter;
    m.id = message_counter;
    m.channel = channel;
    // Counts only lines the filter shows, and only while the view is scrolled.
    if (scroll != 0 && channel_passes(channel, filter)) ++unread;
    return m;
}

FeedMessage& InterfaceMessages::push_combat_line(os::MonotonicTime expires_at, std::string text) {
    return combat_feed.push(kCombatFeedCapacity, std::move(text), kCombatLineColour, expires_at, find_links);
}

}  // namespace tovek::ui
