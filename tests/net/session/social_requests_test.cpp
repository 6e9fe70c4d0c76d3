// Social requests, replies, events and the roster: the text rules, the
// limit of eight pending requests, the feed lines of refusals, events
// applied in sequence, and the ping.

#include <gtest/gtest.h>

#include <functional>

#include "net/session/match_fixture.hpp"

using namespace tovek;
using namespace tovek::net;
namespace soc = protocol::social;
using tovek::test::Match;

namespace {

void reply(Match& t, std::uint32_t sequence, soc::Result result) {
    ASSERT_TRUE(t.s.handle_server_message(protocol::Social{*t.r.session, t.r.epoch, soc::Reply{sequence, result}}).ok());
}

void event(Match& t, std::uint32_t sequence, soc::EventKind e) {
    ASSERT_TRUE(t.s.handle_server_message(protocol::Social{*t.r.session, t.r.epoch, soc::Event{sequence, std::move(e)}})
                    .ok());
}

// Puts the queue head in flight.
void send_queued(Match& t) {
    sim::TickInput in;
    ASSERT_TRUE(t.s.poll_session(in).ok());
}

std::vector<std::string> feed(Match& t) {
    std::vector<std::string> out;
    for (auto& e : t.s.take_social_events()) {
        if (auto* line = std::get_if<soc::SystemLine>(&e)) out.push_back(line->text);
        if (auto* chat = std::get_if<soc::ChatLine>(&e)) out.push_back("chat:" + chat->text);
    }
    return out;
}

}  // namespace

TEST(SocialRequests, NameAndChatTextRules) {
    struct Row {
        std::string text;
        bool name;
        bool chat;
    };
    const Row rows[] = {
        {std::string(32, 'n'), true, true},
        {std::string(33, 'n'), false, true},
        {"   ", false, false},
        {"evil\u202Ename", false, false},
        {std::string(240, 'c'), false, true},
        {std::string(241, 'c'), false, false},
        {"  padded  ", true, true},
    };
    for (const Row& row : rows) {
        Match t;
        EXPECT_EQ(t.s.set_player_name(row.text), row.name) << row.text;
        EXPECT_EQ(t.s.send_chat(0, row.text), row.chat) << row.text;
    }
    Match t;
    ASSERT_TRUE(t.s.set_player_name("  padded  "));
    EXPECT_EQ(t.s.social().player_name, "padded");
    EXPECT_FALSE(t.s.send_chat(2, "hello"));  // no channel declared beyond the two built in
}

TEST(SocialRequests, AtMostEightPending) {
    Match t;
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(t.s.send_chat(0, "line " + std::to_string(i)));
    EXPECT_FALSE(t.s.send_chat(0, "ninth"));
    send_queued(t);
    const auto sent = t.sent<protocol::Social>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<soc::Request>(sent[0].body).sequence, 1u);
    reply(t, 1, soc::Result::Accepted);
    EXPECT_TRUE(t.s.send_chat(0, "ninth"));
    EXPECT_EQ(t.s.social().request_sequence, 2u);
}

TEST(SocialRequests, InFlightRequestIsSentAgainEverySixTicks) {
    Match t;
    ASSERT_TRUE(t.s.send_chat(0, "hi"));
    for (int i = 0; i < 12; ++i) {
        ++t.r.tick;
        send_queued(t);
    }
    EXPECT_EQ(t.sent<protocol::Social>().size(), 2u);
    // Sent at ticks 101 and 107: the next goes out exactly six ticks later.
    ++t.r.tick;
    send_queued(t);
    EXPECT_EQ(t.sent<protocol::Social>().size(), 3u);
}

// Choosing whom to watch only makes sense while watching someone.
TEST(SocialRequests, ObserveRequestsOnlyWhileObserving) {
    Match t;
    EXPECT_FALSE(t.s.send_social(soc::CycleObserved{false}).first);
    t.r.view = 1;
    EXPECT_TRUE(t.s.send_social(soc::CycleObserved{false}).first);
    t.r.state = SessionPhase::Loading;
    EXPECT_FALSE(t.s.send_social(soc::CycleObserved{true}).first);
}

TEST(SocialRequests, RefusalsAddFeedLinesExceptADeniedChat) {
    Match t;
    t.r.content->team_selection = true;
    ASSERT_TRUE(t.s.send_chat(0, "hi"));
    ASSERT_TRUE(t.s.send_social(soc::SelectTeam{0}).first);
    ASSERT_TRUE(t.s.send_chat(0, "again"));
    send_queued(t);
    reply(t, 1, soc::Result::Denied);
    send_queued(t);
    t.r.held_inputs = 1;  // the primary button is down
    reply(t, 2, soc::Result::Denied);
    EXPECT_EQ(t.r.suppressed_inputs, 1u);  // held inputs of a denied team request stay ignored
    send_queued(t);
    reply(t, 3, soc::Result::Wait);
    EXPECT_EQ(feed(t), (std::vector<std::string>{"The server denied this request.", "Please wait before sending again."}));
    EXPECT_EQ(t.s.social().results.size(), 3u);
    // A reply for another sequence is ignored.
    reply(t, 9, soc::Result::Accepted);
    EXPECT_EQ(t.s.social().request_sequence, 4u);
}

TEST(SocialRequests, AcceptedTeamRequestMovesTheReference) {
    Match t;
    ASSERT_TRUE(t.s.send_social(soc::SelectTeam{0}).first);
    send_queued(t);
    reply(t, 1, soc::Result::Accepted);
    EXPECT_EQ(t.r.action_reference, (std::array<std::uint32_t, 2>{1, 0}));
}

TEST(SocialEvents, AppliedInSequence) {
    Match t;
    t.r.social.event_sequence = 5;
    event(t, 5, soc::ChatLine{1, "a", 0, std::nullopt, "five"});
    event(t, 7, soc::ChatLine{1, "a", 0, std::nullopt, "seven"});
    EXPECT_EQ(t.s.social().buffered.size(), 1u);
    event(t, 6, soc::ChatLine{1, "a", 0, std::nullopt, "six"});
    EXPECT_EQ(feed(t), (std::vector<std::string>{"chat:five", "chat:six", "chat:seven"}));
    EXPECT_EQ(t.s.social().event_sequence, 8u);
    // Behind, or too far ahead, asks for a resync.
    event(t, 7, soc::SystemLine{"old"});
    EXPECT_TRUE(t.s.social().resync);
    t.r.social.resync = false;
    event(t, 8 + 256, soc::SystemLine{"far"});
    EXPECT_TRUE(t.s.social().resync);
    EXPECT_TRUE(feed(t).empty());
}

// Events held behind a missing one ask for it again once they have waited
// the whole wait for it, and again after each further wait; the wait
// starts over when the missing number moves on, and nothing is asked while
// nothing waits.
TEST(SocialEvents, EventsWaitingBehindAMissingOneAskForItAgainEveryWait) {
    using namespace std::chrono_literals;
    Match t;
    t.r.social.event_sequence = 5;
    const auto wait = 500ms;
    const os::MonotonicTime start{10s};
    struct Step {
        std::chrono::milliseconds at;
        std::function<void()> change;
        bool asks;
    };
    const auto arrives = [&](std::uint32_t sequence) {
        return [&t, sequence] { event(t, sequence, soc::SystemLine{"line " + std::to_string(sequence)}); };
    };
    const Step steps[] = {
        {0ms, [] {}, false},       // nothing waits
        {600ms, arrives(7), false},  // 7 waits for 5 and 6 from here
        {1099ms, [] {}, false},
        {1100ms, [] {}, true},
        {1599ms, [] {}, false},
        {1600ms, [] {}, true},
        {1700ms, arrives(5), false},  // 5 applied: now 7 waits for 6
        {2199ms, [] {}, false},
        {2200ms, [] {}, true},
        {2300ms, arrives(6), false},  // 6 and 7 applied: nothing waits
        {5000ms, [] {}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        step.change();
        t.r.social.resync = false;
        t.r.social.watch_gap(start + step.at, wait);
        EXPECT_EQ(t.s.social().resync, step.asks);
    }
    EXPECT_FALSE(t.s.social().gap.has_value());
    EXPECT_EQ(feed(t), (std::vector<std::string>{"line 5", "line 6", "line 7"}));
}

TEST(SocialEvents, AFullQueueEndsTheSession) {
    Match t;
    t.r.social.event_budget = 2;
    event(t, 1, soc::SystemLine{"one"});
    event(t, 2, soc::SystemLine{"two"});
    EXPECT_EQ(t.s.state(), SessionPhase::Playing);
    event(t, 3, soc::SystemLine{"three"});
    EXPECT_EQ(t.s.state(), SessionPhase::Disconnected);
    EXPECT_EQ(t.s.end_reason(), "presentation event consumer fell behind");
}

TEST(SocialEvents, RosterAndPing) {
    Match t;
    soc::Roster roster;
    roster.revision = 4;
    roster.entries.push_back(soc::RosterEntry{9, "nine", 0, 0, 0, std::nullopt, false});
    ASSERT_TRUE(t.s.handle_server_message(protocol::Social{*t.r.session, t.r.epoch, roster}).ok());
    ASSERT_TRUE(t.s.social().roster.has_value());
    auto same = roster;
    same.entries[0].name = "renamed";
    ASSERT_TRUE(t.s.handle_server_message(protocol::Social{*t.r.session, t.r.epoch, same}).ok());
    EXPECT_EQ(t.s.social().roster->entries[0].name, "nine");

    ASSERT_TRUE(t.s.handle_server_message(protocol::Social{*t.r.session, t.r.epoch, soc::Ping{77}}).ok());
    const auto sent = t.sent<protocol::Social>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<soc::Pong>(sent[0].body).token, 77u);

    auto foreign = roster;
    foreign.revision = 5;
    foreign.entries[0].team = 1;  // one team is defined
    ASSERT_TRUE(t.s.handle_server_message(protocol::Social{*t.r.session, t.r.epoch, foreign}).ok());
    EXPECT_EQ(t.s.end_reason(), "roster references an undefined team");
}

// A strike must be one the admitted weather and world can make: a ground
// strike at most 2.7 above the world's top (64 here), a strike in the
// clouds within a quarter of the layer's span (8) of its height (80) and
// only with clouds in the sky at its tick. The sky turns from clear to
// overcast over ticks 10 to 110: clear at 10, a trace of cloud at 11.
TEST(SocialEvents, LightningWithinTheWeatherAndWorld) {
    struct Row {
        const char* name;
        std::uint8_t kind;
        world::Position position;
        float energy;
        bool clouds;  // the weather has a cloud layer
        std::uint32_t tick;
        bool admitted;
    };
    const Row rows[] = {
        {"ground strike on the ground", 0, {{5, 3, 5}, {}}, 1.0f, true, 110, true},
        {"ground strike at the world's corner", 0, {{0, 0, 0}, {}}, 1.0f, true, 110, true},
        {"energy above one", 0, {{5, 3, 5}, {}}, 1.001f, true, 110, false},
        {"ground strike 2.7 above the top", 0, {{5, 66, 5}, {0.0f, 0.7f, 0.0f}}, 1.0f, true, 110, true},
        {"ground strike 3 above the top", 0, {{5, 67, 5}, {}}, 1.0f, true, 110, false},
        {"ground strike in the clouds", 0, {{5, 80, 5}, {}}, 1.0f, true, 110, false},
        {"ground strike under a clear sky", 0, {{5, 3, 5}, {}}, 1.0f, true, 10, true},
        {"cloud strike at the layer", 1, {{5, 80, 5}, {}}, 1.0f, true, 110, true},
        {"cloud strike at the layer's edge", 1, {{5, 82, 5}, {}}, 1.0f, true, 110, true},
        {"cloud strike past the layer", 1, {{5, 83, 5}, {}}, 1.0f, true, 110, false},
        {"cloud strike on the ground", 1, {{5, 3, 5}, {}}, 1.0f, true, 110, false},
        {"cloud strike without a cloud layer", 1, {{5, 80, 5}, {}}, 1.0f, false, 110, false},
        {"cloud strike under a clear sky", 1, {{5, 80, 5}, {}}, 1.0f, true, 10, false},
        {"cloud strike as the clouds gather", 1, {{5, 80, 5}, {}}, 1.0f, true, 11, true},
        {"no energy", 0, {{5, 3, 5}, {}}, 0.0f, true, 110, false},
        {"outside the world", 0, {{64, 3, 5}, {}}, 1.0f, true, 110, false},
        {"below the world", 0, {{5, -1, 5}, {}}, 1.0f, true, 110, false},
    };
    for (const auto& row : rows) {
        Match t;
        defs::Weather weather;
        weather.storm.emplace();
        weather.profiles["clear"].values.clouds = 0.0f;
        weather.profiles["overcast"].values.clouds = 1.0f;
        if (row.clouds) weather.clouds = defs::Clouds{.height = 80.0f, .span = 8.0f};
        t.r.content->weather = weather;
        auto& sky = t.r.weather.emplace();
        sky.from = 0;  // profiles in key order: clear, overcast
        sky.to = 1;
        sky.start = 10;
        sky.duration = 100;
        event(t, 1, soc::Lightning{row.tick, 20, row.kind, row.position, row.energy});
        if (row.admitted) {
            EXPECT_EQ(t.s.state(), SessionPhase::Playing) << row.name;
            EXPECT_EQ(t.s.take_social_events().size(), 1u) << row.name;
        } else {
            EXPECT_EQ(t.s.end_reason(), "lightning outside the admitted weather/world") << row.name;
        }
    }
}

// Before play a strike is passed over: not shown, and not held against the
// weather, but its place in the sequence is used.
TEST(SocialEvents, LightningBeforePlayIsPassedOver) {
    Match t;
    t.r.state = SessionPhase::Loading;
    event(t, 1, soc::Lightning{10, 20, 0, world::Position{{5, 500, 5}, {}}, 1.0f});
    EXPECT_EQ(t.s.state(), SessionPhase::Loading);
    EXPECT_TRUE(t.s.take_social_events().empty());
    EXPECT_EQ(t.s.social().event_sequence, 2u);
}
