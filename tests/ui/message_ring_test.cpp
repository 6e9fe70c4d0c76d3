/*
 * Pushes lines into a fresh InterfaceMessages per test or table row and checks what it keeps. Chat
 * and combat lines go to separate rings, so filling one leaves the other alone. Chat lines get
 * rising ids and a 12-second expiry, while combat lines carry id 0 and the expiry their caller
 * passes.
 */
#include "ui/message_ring.hpp"

#include <gtest/gtest.h>

namespace tovek::ui {
namespace {

const os::MonotonicTime kNow{std::chrono::seconds(1000)};
const Rgba kWhite = {1, 1, 1, 1};

TEST(MessageRing, SixtyFifthMessagePushesOutTheFirstAndTakesId65) {
    InterfaceMessages m;
    // Ids start at 1 and are not reused: after 65 pushes into 64 places, id 1 is gone and the last
    // line holds 65.
    for (int i = 1; i <= 65; ++i) m.push_message(kNow, "line " + std::to_string(i), kWhite, {});
    ASSERT_EQ(m.messages.size(), 64u);
    EXPECT_EQ(m.messages.entries().front().text, "line 2");
    EXPECT_EQ(m.messages.entries().back().id, 65u);
    EXPECT_EQ(m.messages.entries().back().expires_at, kNow + std::chrono::seconds(12));
    EXPECT_EQ(m.messages.find_id(1), nullptr);
    EXPECT_TRUE(m.combat_feed.empty());
}

TEST(MessageRing, NinthCombatLinePushesOutTheOldestCombatLineOnly) {
    InterfaceMessages m;
    m.push_message(kNow, "chat", kWhite, {});
    for (int i = 1; i <= 9; ++i) m.push_combat_line(kNow + std::chrono::seconds(7), "hit " + std::to_string(i));
    ASSERT_EQ(m.combat_feed.size(), 8u);
    EXPECT_EQ(m.combat_feed.entries().front().text, "hit 2");
    EXPECT_EQ(m.combat_feed.entries().front().id, 0u);
    EXPECT_EQ(m.combat_feed.entries().front().channel, (ChannelKey{2, 0, 0}));
    EXPECT_EQ(m.combat_feed.entries().back().expires_at, kNow + std::chrono::seconds(7));
    EXPECT_EQ(m.messages.size(), 1u);
}

// A pushed line counts as unread only if scroll is above 0 and the filter admits its channel;
// filter {0, 0, 0} admits status and team lines too.
TEST(MessageRing, UnreadCountsLinesThatShowUnderTheFilterWhileScrolledBack) {
    const ChannelKey status{2, 0, 0};
    const ChannelKey team3{1, 3, 1};
    const ChannelKey open_all{0, 0, 0};
    struct Case {
        std::uint64_t scroll;
        ChannelKey filter;
        ChannelKey line;
        std::uint64_t unread;
    };
    const Case cases[] = {
        {0, {0, 0, 0}, open_all, 0},  // showing the newest: never unread
        {3, {0, 0, 0}, status, 1},
        {3, {0, 0, 0}, team3, 1},
        {3, {1, 3, 1}, status, 0},
        {3, {1, 3, 1}, team3, 1},
        {3, {1, 4, 1}, team3, 0},
        {3, {0, 0, 1}, team3, 0},  // TEAM without a team
        {3, {0, 0, 2}, ChannelKey{0, 0, 2}, 1},
    };
    for (const Case& c : cases) {
        InterfaceMessages m;
        m.scroll = c.scroll;
        m.filter = c.filter;
        m.push_message(kNow, "x", kWhite, c.line);
        EXPECT_EQ(m.unread, c.unread) << c.filter.packed() << " " << c.line.packed();
    }
    // The first field fills the low byte: 1 | 3 << 8 | 5 << 16.
    EXPECT_EQ((ChannelKey{1, 3, 5}).packed(), 0x050301u);
}

// Ignores its text; the spans are half-open, covering "link" and "one" in the line pushed below.
std::vector<TextSpan> two_links(std::string_view) { return {{0, 4}, {9, 12}}; }

TEST(MessageRing, LinksAreFoundOnceAtPush) {
    InterfaceMessages m;
    // The finder must be set before the push, which fills the links of the returned line.
    m.find_links = &two_links;
    const FeedMessage& f = m.push_message(kNow, "link and one", kWhite, {});
    EXPECT_EQ(f.links, (std::vector<TextSpan>{{0, 4}, {9, 12}}));
}

}  // namespace
}  // namespace tovek::ui
