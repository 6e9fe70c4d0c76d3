// The session's social events as the event feed reads them.
#include "client/app/presentation_feed.hpp"

#include <gtest/gtest.h>

namespace tovek::client {
namespace {

namespace social = protocol::social;
namespace ev = ui::events;

TEST(PresentationFeed, SocialEventsBecomeFeedEventsInOrder) {
    std::deque<social::EventKind> queued;
    queued.push_back(social::ChatLine{42, "Bob", 1, std::uint8_t{1}, "hi"});
    queued.push_back(social::SystemLine{"Round over"});
    social::DamageFeedback hit;
    hit.tick = 90;
    hit.subject = 7;
    hit.strength = 3;  // the subject's life
    hit.kind = 2;      // the hit's strength
    hit.direction = social::DamageDirection{5, true};
    queued.push_back(hit);
    social::Lightning strike;
    strike.tick = 80;
    strike.seed = 9;
    strike.kind = 1;
    strike.energy = 0.5f;
    queued.push_back(strike);

    const auto events = feed_events_of(std::move(queued), 100, 7);
    ASSERT_EQ(events.size(), 4u);
    const auto& chat = std::get<ev::Chat>(events[0]);
    EXPECT_EQ(chat.sender, "Bob");
    EXPECT_EQ(chat.text, "hi");
    EXPECT_EQ(chat.sender_id, 42u);
    EXPECT_TRUE(chat.has_team);
    EXPECT_EQ(chat.team, 1);
    EXPECT_EQ(chat.channel, 1);
    EXPECT_EQ(std::get<ev::SystemText>(events[1]).text, "Round over");
    const auto& damage = std::get<ev::DamageFeedback>(events[2]);
    EXPECT_EQ(damage.subject, 7u);
    EXPECT_EQ(damage.tick, 90u);
    EXPECT_EQ(damage.generation, 3);
    EXPECT_EQ(damage.strength, 2);
    ASSERT_TRUE(damage.direction);
    EXPECT_EQ(damage.direction->bearing, 5);
    EXPECT_TRUE(damage.direction->wide);
    const auto& lightning = std::get<ev::Lightning>(events[3]);
    EXPECT_EQ(lightning.tick, 80u);
    EXPECT_EQ(lightning.kind, ev::LightningKind::Cloud);
    EXPECT_EQ(lightning.energy, 0.5f);
}

TEST(PresentationFeed, FeedLinesNameTheirOriginWeaponAndEvent) {
    struct Row {
        std::uint32_t presentation;
        std::uint16_t weapon;
        std::uint64_t actor;
        std::uint16_t event;
        std::optional<std::uint8_t> expected_weapon;
        std::uint8_t origin;
    };
    // The viewed subject is player 7: its own events are origin 0.
    const Row rows[] = {
        {3, 2, 7, 3, std::uint8_t{2}, 0},
        {3, 0xFFFF, 8, 3, std::nullopt, 1},          // no weapon
        {70000, 300, 8, 0xFFFF, std::uint8_t{255}, 1},  // past every index: refused by the feed
    };
    for (const Row& row : rows) {
        social::FeedEvent f;
        f.presentation = row.presentation;
        f.weapon = row.weapon;
        f.actor = row.actor;
        f.target = 9;
        f.team = 1;
        f.value = -5;
        f.actor_name = "a";
        f.target_name = "t";
        std::deque<social::EventKind> queued{f};
        const auto events = feed_events_of(std::move(queued), 100, 7);
        ASSERT_EQ(events.size(), 1u);
        const auto& d = std::get<ev::Defined>(events[0]);
        EXPECT_EQ(d.event, row.event) << row.presentation;
        EXPECT_EQ(d.weapon, row.expected_weapon) << row.presentation;
        EXPECT_EQ(d.origin, row.origin) << row.presentation;
        EXPECT_EQ(d.tick, 100u);  // drained fresh
        EXPECT_EQ(d.value, -5);
        EXPECT_EQ(d.team, std::uint8_t{1});
        EXPECT_EQ(d.actor_name, "a");
        EXPECT_EQ(d.target, 9u);
    }
    // Without a viewed subject nothing is the viewer's own.
    social::FeedEvent own;
    own.actor = 7;
    std::deque<social::EventKind> queued{own};
    EXPECT_EQ(std::get<ev::Defined>(feed_events_of(std::move(queued), 0, std::nullopt)[0]).origin, 1);
}

TEST(PresentationFeed, WeaponCuesMoveTheHeldTool) {
    EXPECT_EQ(tool_event_of(defs::LocalCue::Fire), std::uint8_t{0});
    EXPECT_EQ(tool_event_of(defs::LocalCue::Cancel), std::uint8_t{1});
    EXPECT_EQ(tool_event_of(defs::LocalCue::Prime), std::uint8_t{2});
    EXPECT_EQ(tool_event_of(defs::LocalCue::Reload), std::uint8_t{3});
    EXPECT_EQ(tool_event_of(defs::LocalCue::ReloadCancel), std::uint8_t{4});
    EXPECT_EQ(tool_event_of(defs::LocalCue::Chat), std::nullopt);
    EXPECT_EQ(tool_event_of(defs::LocalCue::Equip), std::nullopt);
}

}  // namespace
}  // namespace tovek::client
