// The local match across what a long session meets on its connection: a
// key refresh (its confirmation lost on the way too), a datagram lost on
// the way (also while events flow fast, and after a stall of the client),
// and a move to a fresh connection after its path broke. Over
// real UDP, with the server's own players shooting: the match goes on, the
// player's inputs reach the server and its events, a chat line among them,
// reach the player at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "net/loopback/joining.hpp"
#include "net/session/match_requests.hpp"
#include "net/session/network_stats.hpp"

namespace key_refresh_loopback_test {

using namespace tovek;
using namespace tovek::net;
namespace soc = protocol::social;

namespace {

struct CacheFolder {
    tovek::test::TempFolder cache;
};

struct Match : CacheFolder, tovek::test::Joining {
    sim::TickInput input;
    std::vector<soc::EventKind> events;  // every social event the session handed on

    Match() {
        const auto fixture = tovek::test::join_fixture({.local_match = true});
        server.served = fixture.served;
        server.match.emplace(fixture.match);
        server.bots.emplace(2);
        start(tovek::test::Entry::Join, cache.path);
        play();
    }
    // Runs before the server's step on every tick (a feed the test makes).
    std::function<void()> each_tick;
    // Added to the clock once, after the server's step that answers the
    // next status request: the client stalls between the server's answer
    // and its reading it.
    std::optional<std::chrono::nanoseconds> stall_at_status;

    // Ticks both sides until done() holds; false if the session stops
    // playing or `limit` ticks pass first.
    template <class Done>
    bool until(Done done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            if (each_tick) each_tick();
            const std::size_t asked = stall_at_status ? server.count<protocol::StatusRequest>() : 0;
            server.step(now());
            if (stall_at_status && server.count<protocol::StatusRequest>() > asked)
                w.clock.advance(*std::exchange(stall_at_status, std::nullopt));
            if (!session->tick_client(input, now()).ok()) return false;
            for (auto& e : session->take_social_events()) events.push_back(std::move(e));
            if (session->state() != SessionPhase::Playing) return false;
            w.clock.advance(net::client_tick_duration);
        }
        return done();
    }
    bool ticks(int n) {
        return until([] { return false; }, n) || session->state() == SessionPhase::Playing;
    }
    // A chat line sent now comes back within a second.
    bool chat_comes_back(const std::string& text) {
        if (!session->send_social(soc::Chat{0, text}).first) return false;
        return until(
            [&] {
                return std::any_of(events.begin(), events.end(), [&](const soc::EventKind& e) {
                    const auto* line = std::get_if<soc::ChatLine>(&e);
                    return line != nullptr && line->text == text;
                });
            },
            60);
    }
};

}  // namespace

TEST(KeyRefreshLoopback, TheMatchGoesOnAcrossAKeyRefresh) {
    Match m;
    ASSERT_EQ(m.session->state(), SessionPhase::Playing);
    // Long enough for the match's events to number in the dozens.
    ASSERT_TRUE(m.ticks(20 * 60));
    const std::size_t events = m.events.size();
    ASSERT_GE(events, 20u);

    m.server.request_key_refresh(true);
    // Three seconds: past the 2 s the client still opens the previous keys.
    const std::size_t inputs = m.server.count<protocol::ClientInput>();
    ASSERT_TRUE(m.ticks(3 * 60)) << m.session->end_reason().value_or("");
    const auto stats = m.session->network_stats();
    ASSERT_TRUE(stats.transport.has_value());
    EXPECT_EQ(stats.transport->traffic.rekeys_completed, 1u);
    EXPECT_EQ(stats.transport->traffic.rekeys_failed, 0u);
    EXPECT_EQ(stats.transport->traffic.auth_rejected, 0u);
    EXPECT_FALSE(stats.recovering);
    // One connection all along, hearing an input a tick.
    EXPECT_EQ(m.server.connections(), 1u);
    EXPECT_GE(m.server.count<protocol::ClientInput>() - inputs, std::size_t{3 * 60 - 10});
    EXPECT_GT(m.events.size(), events);
    EXPECT_TRUE(m.chat_comes_back("after the refresh"));
}

// The server's first confirmation of the refresh is lost while it sends
// its states and events: it keeps sealing under the old keys until it
// hears the client under the new ones, so the client, still on the old
// ones until the repeated confirmation, loses none of them.
TEST(KeyRefreshLoopback, ALostConfirmationLosesNothing) {
    Match m;
    ASSERT_EQ(m.session->state(), SessionPhase::Playing);
    ASSERT_TRUE(m.ticks(20 * 60));
    std::size_t states_sent = 0;
    m.server.fault = [&](const protocol::GameMessage& message, std::size_t part) {
        states_sent += std::holds_alternative<protocol::ReplicatedState>(message) && part == 0 ? 1 : 0;
        return tovek::test::DatagramFault::None;
    };
    const auto states_before = m.session->network_stats().state_delivery.received;
    const std::size_t events = m.events.size();

    m.server.request_key_refresh(true, 1);
    ASSERT_TRUE(m.ticks(3 * 60)) << m.session->end_reason().value_or("");
    const auto stats = m.session->network_stats();
    ASSERT_TRUE(stats.transport.has_value());
    EXPECT_EQ(stats.transport->traffic.rekeys_completed, 1u);
    EXPECT_EQ(stats.transport->traffic.rekeys_failed, 0u);
    // Every state the server sent arrived; the events came in order, none
    // asked for again.
    EXPECT_EQ(stats.state_delivery.received - states_before, states_sent);
    EXPECT_GE(states_sent, std::size_t{3 * 60 - 1});
    EXPECT_GT(m.events.size(), events);
    EXPECT_TRUE(m.session->social().buffered.empty());
    EXPECT_EQ(m.server.resyncs, 0u);
    EXPECT_TRUE(m.chat_comes_back("after the lost confirmation"));
}

// One datagram carrying a feed event is lost on its way mid-match. The
// events after it wait behind it only until the session asks for them
// again: the lost line reaches the player within a second, and the chat
// line sent after it too.
TEST(KeyRefreshLoopback, AFeedEventLostOnTheWayArrivesWithinASecond) {
    Match m;
    ASSERT_EQ(m.session->state(), SessionPhase::Playing);
    ASSERT_TRUE(m.ticks(20 * 60));
    ASSERT_GE(m.events.size(), 20u);

    std::optional<soc::Event> lost;
    m.server.fault = [&](const protocol::GameMessage& message, std::size_t) {
        const auto* social = std::get_if<protocol::Social>(&message);
        const auto* event = social != nullptr ? std::get_if<soc::Event>(&social->body) : nullptr;
        if (lost || event == nullptr || !std::holds_alternative<soc::FeedEvent>(event->event)) {
            return tovek::test::DatagramFault::None;
        }
        lost = *event;
        return tovek::test::DatagramFault::Drop;
    };
    ASSERT_TRUE(m.until([&] { return lost.has_value(); }, 20 * 60));
    const std::size_t seen = m.events.size();
    const auto arrived = [&] {
        return std::find(m.events.begin() + static_cast<std::ptrdiff_t>(seen), m.events.end(), lost->event) !=
               m.events.end();
    };
    // Something after it is sure to come: the player's own chat line.
    ASSERT_TRUE(m.session->send_social(soc::Chat{0, "after the loss"}).first);
    EXPECT_TRUE(m.until(arrived, 60));
    EXPECT_GE(m.session->social().event_sequence, lost->sequence + 2);
    EXPECT_GE(m.server.resyncs, 1u);
    EXPECT_TRUE(m.until(
        [&] {
            return std::any_of(m.events.begin(), m.events.end(), [](const soc::EventKind& e) {
                const auto* line = std::get_if<soc::ChatLine>(&e);
                return line != nullptr && line->text == "after the loss";
            });
        },
        60));
}

namespace {

// System lines "line 1", "line 2", ... at 50 a second, and every one the
// session handed on.
struct FastFeed {
    Match& m;
    int ticks = 0;
    int sent = 0;
    explicit FastFeed(Match& match) : m(match) {
        m.each_tick = [this] {
            ++ticks;
            while (sent < ticks * 50 / 60) m.server.send_event(soc::SystemLine{"line " + std::to_string(++sent)});
        };
    }
    ~FastFeed() { m.each_tick = nullptr; }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& e : m.events)
            if (const auto* line = std::get_if<soc::SystemLine>(&e); line != nullptr && line->text.starts_with("line "))
                out.push_back(line->text);
        return out;
    }
};

// Drops the first datagram carrying the system line `text` (its copies
// sent again pass).
void lose_line_once(Match& m, std::string text, bool& lost) {
    lost = false;
    m.server.fault = [&m, &lost, text = std::move(text)](const protocol::GameMessage& message, std::size_t) {
        const auto* social = std::get_if<protocol::Social>(&message);
        const auto* event = social != nullptr ? std::get_if<soc::Event>(&social->body) : nullptr;
        const auto* line = event != nullptr ? std::get_if<soc::SystemLine>(&event->event) : nullptr;
        if (lost || line == nullptr || line->text != text) return tovek::test::DatagramFault::None;
        lost = true;
        return tovek::test::DatagramFault::Drop;
    };
}

}  // namespace

// While 50 events a second flow, the resync's answer brings copies of the
// events already applied on their way meanwhile: they must not ask again
// and again. Three events lost four seconds apart cost at most two resyncs
// each, and every line arrives once, in order.
TEST(KeyRefreshLoopback, ALostEventWhileFiftyEventsASecondFlowCostsAtMostTwoResyncs) {
    Match m;
    ASSERT_EQ(m.session->state(), SessionPhase::Playing);
    FastFeed feed(m);
    ASSERT_TRUE(m.ticks(2 * 60));
    const std::size_t before = m.server.resyncs;
    for (const int loss : {150, 400, 650}) {
        bool lost = false;
        lose_line_once(m, "line " + std::to_string(loss), lost);
        const std::size_t resyncs = m.server.resyncs;
        ASSERT_TRUE(m.until([&] { return lost; }, 10 * 60))
            << m.session->end_reason().value_or("") << " " << feed.sent << " " << feed.lines().size() << " "
            << static_cast<int>(m.session->state());
        ASSERT_TRUE(m.ticks(4 * 60)) << m.session->end_reason().value_or("");
        EXPECT_GE(m.server.resyncs - resyncs, 1u) << loss;
        EXPECT_LE(m.server.resyncs - resyncs, 2u) << loss;
    }
    m.server.fault = nullptr;
    ASSERT_TRUE(m.ticks(60));
    const auto lines = feed.lines();
    ASSERT_GE(lines.size(), 850u);
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], "line " + std::to_string(i + 1));
    EXPECT_LE(m.server.resyncs - before, 6u);
}

namespace {

// The ticks from the server's sending of the line after a lost one to its
// hearing the resync: the gap wait, as the pump gives it.
int ticks_to_resync(Match& m, int loss) {
    bool lost = false;
    lose_line_once(m, "line " + std::to_string(loss), lost);
    const std::size_t resyncs = m.server.resyncs;
    FastFeed feed(m);
    feed.sent = loss - 1;
    feed.ticks = (loss - 1) * 60 / 50 + 1;
    int ticks = -1;
    if (m.until([&] { return feed.sent > loss; }, 60)) {
        int counted = 0;
        if (m.until([&] { return m.server.resyncs > resyncs || (++counted, false); }, 20 * 60)) ticks = counted;
    }
    m.server.fault = nullptr;
    return ticks;
}

}  // namespace

// A loopback round trip is a tick or two, so four of them stay below the
// half-second floor: the resync goes after 30 ticks (500 ms) behind the
// loss, not after four round trips. A stall of the client lands in one
// status round trip (two seconds); the wait still takes the least recent
// round trip and keeps its floor, not eight seconds.
TEST(KeyRefreshLoopback, TheGapWaitIsHalfASecondAtLeastAndAStallDoesNotStretchIt) {
    Match m;
    ASSERT_EQ(m.session->state(), SessionPhase::Playing);
    ASSERT_TRUE(m.ticks(60));
    ASSERT_TRUE(m.session->round_trip().has_value());
    ASSERT_LT(*m.session->round_trip(), std::chrono::milliseconds(125));
    const int floor = ticks_to_resync(m, 100);
    EXPECT_GE(floor, 30);
    EXPECT_LE(floor, 33);

    // The next status request's reply is read two seconds late.
    m.stall_at_status = std::chrono::seconds(2);
    ASSERT_TRUE(m.until([&] { return !m.stall_at_status; }, 6 * 60)) << m.session->end_reason().value_or("");
    ASSERT_TRUE(m.session->round_trip().has_value());
    ASSERT_GE(*m.session->round_trip(), std::chrono::seconds(2));
    ASSERT_TRUE(m.ticks(60));
    const int after_stall = ticks_to_resync(m, 400);
    EXPECT_GE(after_stall, 30);
    EXPECT_LE(after_stall, 33);
}

// The path breaks; the player's session recovers onto a fresh connection to
// the same server. The events the match numbered meanwhile, lost with the
// old path, come again, and what follows arrives at once.
TEST(KeyRefreshLoopback, ASessionMovedToAFreshConnectionGetsTheMatchsEventsAtOnce) {
    Match m;
    const auto second = m.server.add_path(2);
    ASSERT_EQ(m.session->state(), SessionPhase::Playing);
    ASSERT_TRUE(m.ticks(20 * 60));
    ASSERT_GE(m.events.size(), 20u);

    m.server.closed_paths.insert(0);
    ASSERT_TRUE(m.until([&] { return m.session->network_stats().recovering; }, 5 * 60));
    auto socket = transport::TransportSocket::connect(second, tovek::test::joining_identity(), std::nullopt, m.w.clock)
                      .value();
    for (int i = 0; i < 20 && !socket.is_established(); ++i) {
        m.server.step(m.now());
        (void)socket.advance_handshake();
    }
    ASSERT_TRUE(socket.is_established());
    const auto offered = m.session->offer_replacement_path(std::move(socket));
    ASSERT_TRUE(offered.ok()) << offered.error().text();
    ASSERT_TRUE(*offered);
    ASSERT_TRUE(m.until([&] { return m.session->destination() == second; }, 60));

    EXPECT_TRUE(m.chat_comes_back("after the move"));
    EXPECT_TRUE(m.session->social().buffered.empty());
    EXPECT_FALSE(m.session->network_stats().recovering);
}

}  // namespace key_refresh_loopback_test
