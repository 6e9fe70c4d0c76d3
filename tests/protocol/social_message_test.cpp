// Social messages: display texts, request and event rules, the roster.

#include <gtest/gtest.h>

#include "decode_helpers.hpp"

namespace tovek::protocol::test::social_message_test {
namespace {

// Checks the social messages in both directions: hand-built bytes go through the decoder, and
// typed values go through the encoder, which must refuse the same kinds of fault. The byte helpers
// nest, with `social` writing the common front and sub-kind, `request`, `event` and `roster`
// adding their own layer, and the smaller helpers filling in one body. They do no checking
// themselves, so a test can put an illegal value in one field and keep the rest valid. Further
// tests cover the display text rules, the packed damage direction and the size limit that depends
// on the message.
Bytes social(std::uint8_t sub_kind, const Bytes& body) {
    return cat({header(18), le<std::uint64_t>(1), le<std::uint32_t>(2), Bytes{sub_kind}, body});
}

// The 16-bit prefix counts bytes, not characters, and comes from the text itself, so a row that
// needs a short text has to cut the finished message.
Bytes shown(const Bytes& t) { return cat({le(static_cast<std::uint16_t>(t.size())), t}); }

Bytes request(std::uint8_t kind, const Bytes& payload) {
    return social(0, cat({le<std::uint32_t>(5), le<std::uint32_t>(4), Bytes{kind}, payload}));
}

Bytes event(std::uint8_t kind, const Bytes& payload) {
    return social(2, cat({le<std::uint32_t>(9), Bytes{kind}, payload}));
}

// Three whole cells followed by three float offsets. Only the first offset can be varied, which is
// enough to take a grid node off its exact position.
Bytes position_bytes(std::int64_t x, std::int64_t y, std::int64_t z, float ox = 0.0f) {
    return cat({le(x), le(y), le(z), le(ox), le(0.0f), le(0.0f)});
}

// The anchor decides how the position is judged: 0 takes a cell with an offset, 1 takes a grid
// node with zero offsets, and 2 means no position, so a nonzero cell is refused.
Bytes feed(std::uint8_t anchor, const Bytes& position) {
    return event(2, cat({le<std::uint32_t>(1), Bytes{anchor}, le<std::uint16_t>(2), le<std::uint64_t>(3),
                         le<std::uint64_t>(4), Bytes{255, 7}, position, le<std::int32_t>(-5), shown(text("a")),
                         shown(text("b"))}));
}

Bytes lightning(float energy) {
    return event(3, cat({le<std::uint32_t>(1), le<std::uint32_t>(2), Bytes{1}, position_bytes(0, 0, 0), le(energy)}));
}

// The direction is the last byte of the message, so dropping one byte removes exactly that field.
Bytes damage(std::uint64_t subject, std::uint16_t strength, std::uint8_t kind, std::uint8_t direction) {
    return event(4, cat({le<std::uint32_t>(1), le(subject), le(strength), Bytes{kind, direction}}));
}

// With the three-letter name an entry takes 8 + 5 + 1 + 2 + 2 + 2 + 1 = 21 bytes.
Bytes entry(std::uint64_t id, std::uint8_t team, std::uint16_t ping, std::uint8_t ready) {
    return cat({le(id), shown(text("Pat")), Bytes{team}, le<std::uint16_t>(1), le<std::uint16_t>(2), le(ping),
                Bytes{ready}});
}

// The count is taken from the list and the title follows the entries. A false count can't be made
// here, so the overcounted row builds its body directly.
Bytes roster(const std::vector<Bytes>& entries, const Bytes& title = text("A")) {
    Bytes b = cat({le<std::uint32_t>(7), le(static_cast<std::uint16_t>(entries.size()))});
    for (const auto& e : entries) b = cat({b, e});
    return social(4, cat({b, shown(title)}));
}

TEST(SocialMessage, DisplayText) {
    // The limit is inclusive: 32 letters pass and 33 do not.
    EXPECT_TRUE(is_display_text(std::string(32, 'n'), 32));
    EXPECT_FALSE(is_display_text(std::string(33, 'n'), 32));
    // Text needs something visible. Spaces alone fail, while spaces around a letter are accepted.
    EXPECT_FALSE(is_display_text("   ", 32));
    EXPECT_TRUE(is_display_text(" x ", 32));
    // Characters that reorder the text around them are refused even after a normal letter, since
    // they could make a name or chat line display differently from its contents.
    EXPECT_FALSE(is_display_text("a\xE2\x80\xAE", 32));  // U+202E
    EXPECT_FALSE(is_display_text("a\xE2\x81\xA6", 32));  // U+2066
    // The neighbour just past the isolate controls U+2066 to U+2069, which pins the upper end of
    // the refused range.
    EXPECT_TRUE(is_display_text("a\xE2\x81\xAA", 32));   // U+206A
    EXPECT_FALSE(is_display_text("\xC2\xA0", 32));       // U+00A0 alone is blank
    EXPECT_FALSE(is_display_text("", 32));
    // U+0085 is a control character encoded in two bytes, so a check of single bytes below 0x20
    // would miss it.
    EXPECT_FALSE(is_display_text("a\xC2\x85", 32));
    // A lead byte without its continuation byte is not valid UTF-8.
    EXPECT_FALSE(is_display_text("\xC3", 32));
}

TEST(SocialMessage, DecodeTable) {
    // Pairs of neighbouring values pin the limits: select 253 and 254, ping 9999 and 10000,
    // lightning energy above 0 and up to 1. A ping of 65535 is accepted as the unknown marker
    // although it is above the range. A cut message gives Length, but an impossible roster count
    // gives Invalid: an entry takes 18 bytes even with an empty name, so two need 36 and only 35
    // follow.
    const DecodeCase cases[] = {
        {"name 32", request(0, shown(Bytes(32, 'n'))), std::nullopt},
        {"name 33", request(0, shown(Bytes(33, 'n'))), DecodeError::Invalid},
        {"name of spaces", request(0, shown(text("   "))), DecodeError::Invalid},
        {"name cut", without_last(request(0, shown(text("abc")))), DecodeError::Length},
        {"chat 240", request(1, cat({Bytes{9}, shown(Bytes(240, 'c'))})), std::nullopt},
        {"chat 240 cut", without_last(request(1, cat({Bytes{9}, shown(Bytes(240, 'c'))}))), DecodeError::Length},
        {"select 253", request(2, Bytes{253}), std::nullopt},
        {"select 254", request(2, Bytes{254}), DecodeError::Invalid},
        {"select 255", request(2, Bytes{255}), DecodeError::Invalid},
        {"keep team", request(3, {}), std::nullopt},
        {"cycle 2", request(4, Bytes{2}), DecodeError::Invalid},
        {"request kind 6", request(6, {}), DecodeError::Invalid},
        {"sub-kind 7", social(7, le<std::uint32_t>(0)), DecodeError::Invalid},
        {"reply result 3", social(1, cat({le<std::uint32_t>(1), Bytes{3}})), std::nullopt},
        {"reply result 4", social(1, cat({le<std::uint32_t>(1), Bytes{4}})), DecodeError::Invalid},
        {"ack", social(3, le<std::uint32_t>(1)), std::nullopt},
        {"ping", social(5, le<std::uint32_t>(1)), std::nullopt},
        {"pong cut", social(6, Bytes(3, 0)), DecodeError::Length},
        {"event kind 5", event(5, {}), DecodeError::Invalid},
        {"chat line no team", event(0, cat({le<std::uint64_t>(1), shown(text("s")), Bytes{0, 255}, shown(text("t"))})),
         std::nullopt},
        {"chat line team 254", event(0, cat({le<std::uint64_t>(1), shown(text("s")), Bytes{0, 254}, shown(text("t"))})),
         DecodeError::Invalid},
        {"system line", event(1, shown(text("x"))), std::nullopt},
        {"lightning 1", lightning(1.0f), std::nullopt},
        {"lightning 0", lightning(0.0f), DecodeError::Invalid},
        {"lightning -0", lightning(-0.0f), DecodeError::Invalid},
        {"lightning NaN", lightning(NaN), DecodeError::Invalid},
        {"lightning above 1", lightning(1.0000001f), DecodeError::Invalid},
        {"feed point", feed(0, position_bytes(5, 6, 7, 0.5f)), std::nullopt},
        {"feed grid node", feed(1, position_bytes(2, -2, 6)), std::nullopt},
        {"feed grid node x 3", feed(1, position_bytes(3, -2, 6)), DecodeError::Invalid},
        {"feed grid node offset", feed(1, position_bytes(2, -2, 6, 0.5f)), DecodeError::Invalid},
        {"feed no position", feed(2, position_bytes(0, 0, 0)), std::nullopt},
        {"feed no position, a cell", feed(2, position_bytes(0, 1, 0)), DecodeError::Invalid},
        {"feed anchor 3", feed(3, position_bytes(0, 0, 0)), DecodeError::Invalid},
        {"feed at the top of the world", feed(0, position_bytes(0, INT64_MAX - 2, 0)), DecodeError::Invalid},
        {"damage direction 0", damage(1, 1, 1, 0), std::nullopt},
        {"damage direction 1", damage(1, 1, 2, 1), std::nullopt},
        {"damage direction 16", damage(1, 1, 3, 16), std::nullopt},
        {"damage direction 17", damage(1, 1, 4, 17), std::nullopt},
        {"damage direction 32", damage(1, 1, 4, 32), std::nullopt},
        {"damage direction 33", damage(1, 1, 4, 33), DecodeError::Invalid},
        {"damage kind 0", damage(1, 1, 0, 0), DecodeError::Invalid},
        {"damage kind 5", damage(1, 1, 5, 0), DecodeError::Invalid},
        {"damage subject 0", damage(0, 1, 1, 0), DecodeError::Invalid},
        {"damage strength 0", damage(1, 0, 1, 0), DecodeError::Invalid},
        {"damage cut with a bad direction", without_last(damage(1, 1, 1, 40)), DecodeError::Length},
        {"roster empty, title A", roster({}), std::nullopt},
        {"roster empty, empty title", roster({}, {}), DecodeError::Invalid},
        {"roster ping 9999", roster({entry(1, 0, 9999, 1)}), std::nullopt},
        {"roster ping 10000", roster({entry(1, 0, 10000, 1)}), DecodeError::Invalid},
        {"roster ping unknown", roster({entry(1, 254, 65535, 0)}), std::nullopt},
        {"roster ids repeated", roster({entry(1, 0, 1, 0), entry(1, 0, 1, 0)}), DecodeError::Invalid},
        {"roster id 0", roster({entry(0, 0, 1, 0)}), DecodeError::Invalid},
        {"roster ready unassigned", roster({entry(1, 255, 1, 1)}), DecodeError::Invalid},
        {"roster overcounted", social(4, cat({le<std::uint32_t>(7), le<std::uint16_t>(2), Bytes(35, 'x')})),
         DecodeError::Invalid},
    };
    // The bulk limit is passed because the table contains rosters, the kind of message that may
    // exceed a datagram.
    for (const auto& c : cases) EXPECT_EQ(decode_error_of(c.input, BULK_LIMIT), c.expected) << c.name;
}

TEST(SocialMessage, DamageDirectionSectorsAndFlag) {
    // Byte 0 stands for no direction, 1 to 16 for sectors 0 to 15, and 17 to 32 for the same
    // sectors with the flag set. Here 18 - 17 gives sector 1, flagged.
    auto r = decode_message(damage(1, 1, 1, 18), DATAGRAM_LIMIT);
    ASSERT_TRUE(r.ok());
    // This reference points into `r`, so the decoded message must stay alive while `e` is used.
    const auto& e = std::get<social::DamageFeedback>(std::get<social::Event>(std::get<Social>(*r).body).event);
    EXPECT_EQ(e.direction, (social::DamageDirection{1, true}));
}

TEST(SocialMessage, OnlyTheRosterIsBulk) {
    social::Roster big;
    big.title = "Scores";
    // Ids start at 1 because 0 is refused, and they must differ. An entry takes 24 bytes with this
    // name, so a hundred make 2400 before the title.
    for (std::uint64_t id = 1; id <= 100; ++id) big.entries.push_back({id, "player", 0, 1, 2, 50, true});
    const Social roster_message{1, 2, big};
    EXPECT_EQ(message_limit(roster_message), BULK_LIMIT);
    EXPECT_EQ(message_limit(Social{1, 2, social::Ping{3}}), DATAGRAM_LIMIT);
    Bytes out;
    ASSERT_TRUE(encode_within_limit(roster_message, out).ok());
    // Shows that the roster really needed the larger limit; a roster that fits a datagram would
    // prove nothing.
    EXPECT_GT(out.size(), DATAGRAM_LIMIT);
    social::SystemLine line{std::string(240, 'x')};
    // A text of 240 bytes still encodes within the limit of its own message.
    EXPECT_TRUE(encode_within_limit(Social{1, 2, social::Event{1, line}}, out).ok());
}

TEST(SocialMessage, EncoderRefusesWhatTheDecoderRefuses) {
    using namespace social;
    const world::Position origin{};
    // The same node that the decode table accepts as a grid position, with zero offsets.
    const world::Position node{{2, -2, 6}, {}};
    const FeedEvent feed_event{1, 1, 2, 3, 4, std::nullopt, std::nullopt, node, -1, "a", "b"};
    // Copies the valid event and changes one field, so a refusal can be traced to that field
    // alone.
    auto feed_with = [&](auto edit) {
        FeedEvent e = feed_event;
        edit(e);
        return GameMessage(Social{1, 2, Event{3, e}});
    };
    // The unedited event must encode. Otherwise the feed rows below could be refused for some
    // fault they share.
    EXPECT_FALSE(encode_error_of(Social{1, 2, Event{3, feed_event}}).has_value());
    // Typed values can hold states the wire can't express plainly, such as a Result made by a cast
    // or an optional holding 255, so the encoder has to check them itself. A ready flag is refused
    // for a spectator, as the decoder refuses it for an unassigned player.
    const std::pair<const char*, GameMessage> refused[] = {
        {"name 33", Social{1, 2, Request{1, 0, SetName{std::string(33, 'x')}}}},
        {"blank chat", Social{1, 2, Request{1, 0, Chat{0, " \t"}}}},
        {"select 254", Social{1, 2, Request{1, 0, SelectTeam{254}}}},
        {"reply 4", Social{1, 2, Reply{1, static_cast<Result>(4)}}},
        {"chat line team 254", Social{1, 2, Event{1, ChatLine{1, "s", 0, 254, "t"}}}},
        {"feed off the grid", feed_with([](FeedEvent& e) { e.position.cell[0] = 3; })},
        {"feed extra 255", feed_with([](FeedEvent& e) { e.extra = 255; })},
        {"feed anchor 3", feed_with([](FeedEvent& e) { e.anchor = 3; })},
        {"feed bidi name", feed_with([](FeedEvent& e) { e.actor_name = "\xE2\x80\xAE"; })},
        {"lightning NaN", Social{1, 2, Event{1, Lightning{1, 2, 0, origin, NaN}}}},
        {"lightning kind 2", Social{1, 2, Event{1, Lightning{1, 2, 2, origin, 0.5f}}}},
        {"damage sector 16", Social{1, 2, Event{1, DamageFeedback{1, 1, 1, 1, DamageDirection{16, false}}}}},
        {"damage kind 5", Social{1, 2, Event{1, DamageFeedback{1, 1, 1, 5, std::nullopt}}}},
        {"roster id 0", Social{1, 2, Roster{1, {RosterEntry{0, "a", 0, 0, 0, std::nullopt, false}}, "T"}}},
        {"roster ping 10000", Social{1, 2, Roster{1, {RosterEntry{1, "a", 0, 0, 0, 10000, false}}, "T"}}},
        {"roster ready spectator",
         Social{1, 2, Roster{1, {RosterEntry{1, "a", TEAM_STATE_SPECTATOR, 0, 0, std::nullopt, true}}, "T"}}},
        {"roster repeated id", Social{1, 2, Roster{1, {RosterEntry{1, "a", 0, 0, 0, {}, false}, RosterEntry{1, "b", 0, 0, 0, {}, false}}, "T"}}},
        {"roster blank title", Social{1, 2, Roster{1, {}, ""}}},
    };
    for (const auto& [name, m] : refused) EXPECT_EQ(encode_error_of(m), EncodeError::Invalid) << name;
}

}  // namespace
}  // namespace tovek::protocol::test::social_message_test
