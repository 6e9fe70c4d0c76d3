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

    // The 100 is the tick given to events that carry none of their own, as the feed lines in the
    // next test show. Damage and lightning must keep their 90 and 80.
    const auto events = feed_events_of(std::move(queued), 100);
    ASSERT_EQ(events.size(), 4u);
    // std::get throws when the variant holds another type, so these reads by index check the order
    // of the queue as well as the contents.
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
    // The names cross over here: the incoming strength of 3 arrives as the generation, and the
    // incoming kind of 2 arrives as the strength.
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
    // Each row gives the incoming fields first, then the event index and weapon expected after
    // narrowing. The expected origin has no column because it must equal the anchor.
    struct Row {
        std::uint32_t presentation;
        std::uint16_t weapon;
        std::uint8_t anchor;
        std::uint64_t actor;
        std::uint16_t event;
        std::optional<std::uint8_t> expected_weapon;
    };
    // The origin is the wire's anchor whoever the actor is: another
    // player's event at a point is origin 0 as much as one's own.
    const Row rows[] = {
        {3, 2, 0, 7, 3, std::uint8_t{2}},
        {3, 2, 0, 8, 3, std::uint8_t{2}},
        {3, 0xFFFF, 1, 8, 3, std::nullopt},             // no weapon, a grid node
        {3, 2, 1, 7, 3, std::uint8_t{2}},
        {3, 2, 2, 8, 3, std::uint8_t{2}},               // no position
        {70000, 300, 2, 7, 0xFFFF, std::uint8_t{255}},  // past every index: refused by the feed
    };
    for (const Row& row : rows) {
        // The anchor is cast to int because a std::uint8_t would be streamed as a character.
        SCOPED_TRACE(::testing::Message() << row.presentation << " anchor " << int(row.anchor) << " actor " << row.actor);
        social::FeedEvent f;
        f.presentation = row.presentation;
        f.anchor = row.anchor;
        f.weapon = row.weapon;
        f.actor = row.actor;
        f.target = 9;
        f.team = 1;
        f.value = -5;
        f.actor_name = "a";
        f.target_name = "t";
        std::deque<social::EventKind> queued{f};
        const auto events = feed_events_of(std::move(queued), 100);
        ASSERT_EQ(events.size(), 1u);
        const auto& d = std::get<ev::Defined>(events[0]);
        // An index too large for 16 bits saturates: 70000 must give 0xFFFF, since plain truncation
        // would give 4464 and name an unrelated event.
        EXPECT_EQ(d.event, row.event);
        // 0xFFFF is the incoming mark for no weapon and becomes nullopt. Other values too large
        // for a byte saturate, so 300 gives 255, where truncation would give 44 and point at a
        // different weapon.
        EXPECT_EQ(d.weapon, row.expected_weapon);
        EXPECT_EQ(d.origin, row.anchor);
        EXPECT_EQ(d.actor, row.actor);
        EXPECT_EQ(d.tick, 100u);  // drained fresh
        EXPECT_EQ(d.value, -5);
        EXPECT_EQ(d.team, std::uint8_t{1});
        EXPECT_EQ(d.actor_name, "a");
        EXPECT_EQ(d.target, 9u);
    }
}

TEST(PresentationFeed, WeaponCuesMoveTheHeldTool) {
    // These numbers are the tool event codes the held tool is driven by, so they have to stay
    // fixed even if the cue enumeration is reordered.
    EXPECT_EQ(tool_event_of(defs::LocalCue::Fire), std::uint8_t{0});
    EXPECT_EQ(tool_event_of(defs::LocalCue::Cancel), std::uint8_t{1});
    EXPECT_EQ(tool_event_of(defs::LocalCue::Prime), std::uint8_t{2});
    EXPECT_EQ(tool_event_of(defs::LocalCue::Reload), std::uint8_t{3});
    EXPECT_EQ(tool_event_of(defs::LocalCue::ReloadCancel), std::uint8_t{4});
    // Cues that do not move the tool give nullopt rather than a spare number, because 0 already
    // means Fire.
    EXPECT_EQ(tool_event_of(defs::LocalCue::Chat), std::nullopt);
    EXPECT_EQ(tool_event_of(defs::LocalCue::Equip), std::nullopt);
}

}  // namespace
}  // namespace tovek::client
