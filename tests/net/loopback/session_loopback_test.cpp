// Sessions against the loopback server over real UDP, one manual clock for
// both sides, the server stepped between client ticks.

#include <gtest/gtest.h>

#include <functional>

#include "net/loopback/server/loopback_server.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "net/session/join_options.hpp"
#include "net/session/route_hints.hpp"
#include "net/session/status_query.hpp"
#include "net/session/session_fixture.hpp"
#include "transport/address_text.hpp"

using namespace tovek;
using namespace tovek::net;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<const transport::LocalIdentity> client_identity() {
    std::array<std::uint8_t, 32> bytes{};
    bytes.fill(42);
    crypto::Ed25519Seed seed{std::span<const std::uint8_t, 32>(bytes)};
    return transport::build_noise(seed).value();
}

struct Loop {
    tovek::test::SessionWorld w;
    tovek::test::LoopbackServer server;
    std::optional<ClientSession> session;
    sim::TickInput input;

    os::MonotonicTime now() const { return w.clock.now_monotonic(); }

    void join() {
        JoinOptions options;
        options.destination = server.address();
        options.connect = true;
        options.identity = client_identity();
        session.emplace(std::move(ClientSession::join(std::move(options), w.env()).value()));
    }
    // One tick: the server answers what waits, the client ticks, time moves.
    void tick() {
        server.step(now());
        ASSERT_TRUE(session->tick_client(input, now()).ok());
        w.clock.advance(client_tick_duration);
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }
    bool established() const { return session->record().connection && session->record().connection->is_established(); }
    // Joins, lets the handshake finish, and stages the admission a session
    // description would make.
    void join_admitted(SessionPhase phase = SessionPhase::Loading, std::uint64_t id = 4242) {
        join();
        for (int i = 0; i < 20 && !established(); ++i) tick();
        ASSERT_TRUE(established());
        auto& r = session->record();
        r.session = id;
        r.state = phase;
        r.last_received = r.clock_now;
        if (phase == SessionPhase::Playing) r.state_tick = 1;  // a replicated state was applied
    }
};

}  // namespace

TEST(SessionLoopback, RefusedJoins) {
    struct Row {
        std::uint8_t reason;
        const char* text;
    };
    for (const Row row : {Row{0, "server is full or has no free spawn"}, Row{200, "server is full or has no free spawn"},
                          Row{3, "you are banned from this server"}, Row{2, "server stopped after a game error"},
                          Row{4, "server is busy; try again shortly"}}) {
        Loop loop;
        loop.server.join_answer = {tovek::test::JoinAnswer::Kind::Refuse, row.reason, {}};
        loop.join();
        for (int i = 0; i < 30 && loop.session->state() != SessionPhase::Disconnected; ++i) loop.tick();
        EXPECT_EQ(loop.session->end_reason(), row.text);
        // Refused before admission: no departure.
        EXPECT_FALSE(loop.session->record().departure.has_value());
    }
}

TEST(SessionLoopback, AnotherProtocolVersionEndsTheSession) {
    Loop loop;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(protocol::encode_message(protocol::StatusRequest{1}, bytes, protocol::DATAGRAM_LIMIT).ok());
    bytes[5] = 92;
    loop.server.join_answer = {tovek::test::JoinAnswer::Kind::Raw, 0, bytes};
    loop.join();
    for (int i = 0; i < 30 && loop.session->state() != SessionPhase::Disconnected; ++i) loop.tick();
    EXPECT_EQ(loop.session->end_reason(), "incompatible protocol version");
}

TEST(SessionLoopback, SilentServer) {
    Loop loop;
    loop.join();
    const auto created = loop.session->record().last_received;
    // Ticks 1..45: the pump announces once when established, the poll adds
    // one on every fifteenth tick.
    std::vector<std::uint64_t> join_ticks;
    std::size_t seen = 0;
    for (int i = 0; i < 46; ++i) {
        loop.tick();
        loop.server.step(loop.now());
        const auto n = loop.server.count<protocol::JoinRequest>();
        for (; seen < n; ++seen) join_ticks.push_back(loop.session->tick());
    }
    ASSERT_GE(join_ticks.size(), 4u);
    EXPECT_EQ(std::count(join_ticks.begin(), join_ticks.end(), 15u), 1);
    EXPECT_EQ(std::count(join_ticks.begin(), join_ticks.end(), 30u), 1);
    EXPECT_EQ(std::count(join_ticks.begin(), join_ticks.end(), 45u), 1);
    EXPECT_EQ(std::count(join_ticks.begin(), join_ticks.end(), 20u), 0);
    EXPECT_EQ(loop.session->record().join_announced, true);

    sim::TickInput input;
    ASSERT_TRUE(loop.session->tick_client(input, created + 10s).ok());
    EXPECT_EQ(loop.session->state(), SessionPhase::Connecting);
    ASSERT_TRUE(loop.session->tick_client(input, created + 10s + 1ns).ok());
    EXPECT_EQ(loop.session->end_reason(), "server timed out after 10 seconds");
}

TEST(SessionLoopback, StatusRoundTripAndRouteHints) {
    Loop loop;
    loop.server.route_hints = {protocol::route::Ipv4{{192, 0, 2, 7}, 27777},
                               protocol::route::Ipv4{{192, 0, 2, 8}, 27777},
                               protocol::route::Ipv4{{192, 0, 2, 9}, 27777}};
    loop.join_admitted();
    loop.ticks(4);
    EXPECT_EQ(loop.session->round_trip(), client_tick_duration);
    EXPECT_EQ(loop.session->route_hints(), loop.server.route_hints);
    EXPECT_EQ(loop.server.count<protocol::StatusRequest>(), 1u);
    // The next status request waits five seconds.
    for (int i = 0; i < 299; ++i) loop.tick();
    loop.server.step(loop.now());
    EXPECT_EQ(loop.server.count<protocol::StatusRequest>(), 2u);
}

// What was measured of the link and when the next route query is due end
// with the session: a disconnected session shows no latency (the shell
// prints it as the ping) and owes no query.
TEST(SessionLoopback, DisconnectForgetsTheRoundTripAndTheRouteQuerySchedule) {
    Loop loop;
    loop.join_admitted();
    loop.ticks(4);
    ASSERT_EQ(loop.session->round_trip(), client_tick_duration);
    ASSERT_TRUE(loop.session->record().next_route_query_at.has_value());
    loop.session->disconnect_with_message("left the server");
    EXPECT_EQ(loop.session->state(), SessionPhase::Disconnected);
    EXPECT_FALSE(loop.session->round_trip().has_value());
    EXPECT_FALSE(loop.session->record().next_route_query_at.has_value());
}

TEST(SessionLoopback, DepartureAcknowledgedOrExpired) {
    for (const bool echo : {true, false}) {
        Loop loop;
        loop.server.echo_depart = echo;
        loop.join_admitted(SessionPhase::Playing, 9001);
        loop.session->disconnect_with_message("left the server");
        auto departure = loop.session->take_departure();
        ASSERT_TRUE(departure.has_value());
        std::optional<DepartureOutcome> outcome;
        const auto start = loop.now();
        for (int i = 0; i < 100 && !outcome; ++i) {
            loop.w.clock.advance(16ms);
            loop.server.step(loop.now());
            outcome = depart_session(*departure, loop.now());
        }
        ASSERT_TRUE(outcome.has_value());
        const auto& lines = loop.w.lines.lines;
        if (echo) {
            EXPECT_EQ(*outcome, DepartureOutcome::Acknowledged);
            EXPECT_EQ(lines.back(), "departure session=9001 outcome=Acknowledged attempts=1 elapsed_ms=16");
        } else {
            EXPECT_EQ(*outcome, DepartureOutcome::Expired);
            EXPECT_EQ(loop.now() - start, 1008ms);
            EXPECT_EQ(lines.back(), "departure session=9001 outcome=Expired attempts=9 elapsed_ms=1008");
            EXPECT_EQ(loop.server.count<protocol::Depart>(), 9u);
        }
        // The end is final: no second line.
        const auto n = lines.size();
        EXPECT_EQ(depart_session(*departure, loop.now()), outcome);
        EXPECT_EQ(lines.size(), n);
    }
}

TEST(SessionLoopback, DroppingAnAdmittedSessionDepartsOnce) {
    Loop loop;
    loop.join_admitted(SessionPhase::Playing);
    loop.session.reset();
    loop.server.step(loop.now());
    EXPECT_EQ(loop.server.count<protocol::Depart>(), 1u);

    Loop left;
    left.join_admitted(SessionPhase::Playing);
    left.session->disconnect_with_message("left the server");
    left.server.step(left.now());
    const auto after_disconnect = left.server.count<protocol::Depart>();
    left.session.reset();
    left.server.step(left.now());
    EXPECT_EQ(left.server.count<protocol::Depart>(), after_disconnect);
}

TEST(SessionLoopback, StatusQuery) {
    for (const bool answering : {true, false}) {
        tovek::test::SessionWorld w;
        tovek::test::LoopbackServer server;
        server.answer_status = answering;
        auto socket = transport::TransportSocket::connect(server.address(), client_identity(), std::nullopt, w.clock)
                          .value();
        // The target written as a mapped address names the same server.
        transport::SocketAddress mapped = server.address();
        mapped.ip = transport::IpAddress::v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1});
        auto query = StatusQuery::create(mapped, std::move(socket), w.clock.now_monotonic(), w.clock).value();
        std::optional<core::Result<StatusReport>> result;
        const auto start = w.clock.now_monotonic();
        for (int i = 0; i < 1000 && !result; ++i) {
            server.step(w.clock.now_monotonic());
            result = query.query_server_status(w.clock.now_monotonic());
            if (!result) w.clock.advance(10ms);
        }
        ASSERT_TRUE(result.has_value());
        if (answering) {
            ASSERT_TRUE(result->ok()) << result->error().text();
            EXPECT_EQ((*result)->status, server.status);
            EXPECT_EQ((*result)->identity_key, server.identity()->identity_key().bytes());
        } else {
            ASSERT_FALSE(result->ok());
            EXPECT_EQ(result->error().kind(), core::ErrorKind::TimedOut);
            EXPECT_EQ(result->error().message(), "server status timed out");
            EXPECT_EQ(w.clock.now_monotonic() - start, 5s);
            // Asked again and again while it waited.
            server.step(w.clock.now_monotonic());
            EXPECT_GE(server.count<protocol::StatusRequest>(), 9u);
        }
        EXPECT_FALSE(query.query_server_status(w.clock.now_monotonic()).has_value());
    }
}

// The server answers between polls, so every round trip costs one poll: the
// handshake takes three (cookie, response, confirmation) and the status one.
// The request leaves in the poll that completes the handshake.
TEST(SessionLoopback, StatusQueryAsksInThePollThatCompletesTheHandshake) {
    tovek::test::SessionWorld w;
    tovek::test::LoopbackServer server;
    auto socket =
        transport::TransportSocket::connect(server.address(), client_identity(), std::nullopt, w.clock).value();
    auto query = StatusQuery::create(server.address(), std::move(socket), w.clock.now_monotonic(), w.clock).value();
    std::optional<core::Result<StatusReport>> result;
    int polls = 0;
    while (polls < 10 && !result) {
        server.step(w.clock.now_monotonic());
        result = query.query_server_status(w.clock.now_monotonic());
        ++polls;
        if (polls == 3) {
            server.step(w.clock.now_monotonic());
            EXPECT_EQ(server.count<protocol::StatusRequest>(), 1u);
        }
    }
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->ok()) << result->error().text();
    EXPECT_EQ(polls, 4);
    EXPECT_EQ(server.count<protocol::StatusRequest>(), 1u);
}

namespace {

// A status query to a server that does not answer on its own, polled on
// the manual clock until its first request has reached the server.
struct QueryUnderTest {
    tovek::test::SessionWorld w;
    tovek::test::LoopbackServer server;
    std::optional<StatusQuery> query;

    QueryUnderTest() {
        server.answer_status = false;
        auto socket =
            transport::TransportSocket::connect(server.address(), client_identity(), std::nullopt, w.clock).value();
        query.emplace(StatusQuery::create(server.address(), std::move(socket), now(), w.clock).value());
        for (int i = 0; i < 10 && server.count<protocol::StatusRequest>() == 0; ++i) {
            server.step(now());
            EXPECT_FALSE(query->query_server_status(now()).has_value());
            server.step(now());
        }
        EXPECT_EQ(server.count<protocol::StatusRequest>(), 1u);
    }
    os::MonotonicTime now() const { return w.clock.now_monotonic(); }
    std::vector<std::uint64_t> request_numbers() const {
        std::vector<std::uint64_t> out;
        for (const auto& m : server.received())
            if (const auto* r = std::get_if<protocol::StatusRequest>(&m)) out.push_back(r->nonce);
        return out;
    }
};

}  // namespace

// A reply to the first of two requests is taken, and its round trip runs
// from that first request; a reply to a number never sent is passed over.
// After the report the query sends nothing more.
TEST(SessionLoopback, StatusQueryMeasuresFromTheRequestItsReplyAnswers) {
    QueryUnderTest q;
    const auto first_sent = q.now();
    q.w.clock.advance(500ms);
    EXPECT_FALSE(q.query->query_server_status(q.now()).has_value());
    q.server.step(q.now());
    const auto numbers = q.request_numbers();
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(numbers[1], numbers[0] + 1);

    q.w.clock.advance(200ms);
    const protocol::ServerStatus status{5, 12, false, "quarry"};
    q.server.send(protocol::StatusReply{numbers[1] + 1, {1, 2, true, "never asked"}});
    EXPECT_FALSE(q.query->query_server_status(q.now()).has_value());
    q.server.send(protocol::StatusReply{numbers[0], status});
    const auto result = q.query->query_server_status(q.now());
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->ok()) << result->error().text();
    EXPECT_EQ((*result)->round_trip, q.now() - first_sent);
    EXPECT_EQ((*result)->round_trip, 700ms);
    EXPECT_EQ((*result)->status, status);
    EXPECT_EQ((*result)->target, q.server.address());
    EXPECT_EQ((*result)->identity_key, q.server.identity()->identity_key().bytes());

    q.w.clock.advance(600ms);
    EXPECT_FALSE(q.query->query_server_status(q.now()).has_value());
    q.server.step(q.now());
    EXPECT_EQ(q.server.count<protocol::StatusRequest>(), 2u);
}

namespace {

// Answers that are no game message of this version, and the error each
// ends a status query with when it comes from the target.
struct GarbledAnswer {
    const char* what;
    std::vector<std::uint8_t> payload;
    core::ErrorKind kind;
    const char* text;
};

std::vector<GarbledAnswer> garbled_answers() {
    const std::uint8_t reply_kind = 27;
    return {
        {"no game message", {'T', 'O', 'V', 'X', 0x00, 0x5B, reply_kind}, core::ErrorKind::InvalidData,
         "invalid server status: Magic"},
        {"another version", {'T', 'O', 'V', 'K', 0x00, 0x5C, reply_kind}, core::ErrorKind::Unsupported,
         "invalid server status: Version"},
        {"an unknown kind", {'T', 'O', 'V', 'K', 0x00, 0x5B, 200}, core::ErrorKind::InvalidData,
         "invalid server status: Invalid"},
        {"a reply cut short", {'T', 'O', 'V', 'K', 0x00, 0x5B, reply_kind, 1, 2, 3}, core::ErrorKind::InvalidData,
         "invalid server status: Size"},
    };
}

}  // namespace

// An answer from the target that is no game message of this version ends
// the query with "invalid server status: " and the decode error's name;
// another version is Unsupported, the rest InvalidData.
TEST(SessionLoopback, AGarbledStatusAnswerEndsTheQuery) {
    for (const GarbledAnswer& row : garbled_answers()) {
        QueryUnderTest q;
        q.server.send_raw(row.payload);
        const auto result = q.query->query_server_status(q.now());
        ASSERT_TRUE(result.has_value()) << row.what;
        ASSERT_FALSE(result->ok()) << row.what;
        EXPECT_EQ(result->error().kind(), row.kind) << row.what;
        EXPECT_EQ(result->error().message(), row.text) << row.what;
        EXPECT_FALSE(q.query->query_server_status(q.now()).has_value()) << row.what;
    }
}

// The same answers sealed under the query's own keys, but from another
// address of the server: the query takes no answer but the target's, and
// goes on to take the target's reply.
TEST(SessionLoopback, AGarbledStatusAnswerFromAnotherAddressIsIgnored) {
    for (const GarbledAnswer& row : garbled_answers()) {
        SCOPED_TRACE(row.what);
        QueryUnderTest q;
        const std::size_t other = 1;
        // The new path first: it may move the list address() refers into.
        const transport::SocketAddress second = q.server.add_path(2);
        EXPECT_NE(second, q.server.address());
        q.server.send_raw(row.payload, other);
        EXPECT_FALSE(q.query->query_server_status(q.now()).has_value());
        EXPECT_FALSE(q.query->query_server_status(q.now()).has_value());
        const protocol::ServerStatus status{5, 12, false, "quarry"};
        q.server.send(protocol::StatusReply{q.request_numbers().front(), status});
        const auto result = q.query->query_server_status(q.now());
        ASSERT_TRUE(result.has_value());
        ASSERT_TRUE(result->ok()) << result->error().text();
        EXPECT_EQ((*result)->status, status);
    }
}

// The query's own test of what it reads. Over a connected socket (as
// above) the system keeps other senders out before it could matter; on one
// that is not, only the target's plain datagrams with bytes may answer.
TEST(SessionLoopback, OnlyTheTargetsPlainDatagramsCanBeItsStatusAnswer) {
    transport::SocketAddress target;
    target.ip = transport::IpAddress::v4(127, 0, 0, 1);
    target.port = 27777;
    transport::SocketAddress other_port = target;
    other_port.port = 27778;
    transport::SocketAddress other_host = target;
    other_host.ip = transport::IpAddress::v4(127, 0, 0, 2);
    using Kind = transport::PollEvent::Kind;
    struct Row {
        const char* what;
        Kind kind;
        transport::SocketAddress source;
        std::size_t len;
        bool answers;
    };
    const Row rows[] = {
        {"the target's datagram", Kind::Datagram, target, 40, true},
        {"another port of the target's host", Kind::Datagram, other_port, 40, false},
        {"another host on the target's port", Kind::Datagram, other_host, 40, false},
        {"an empty datagram", Kind::Datagram, target, 0, false},
        {"a relayed datagram", Kind::Relayed, target, 40, false},
        {"an endpoint probe", Kind::Probe, target, 40, false},
    };
    for (const Row& row : rows) {
        transport::PollEvent event;
        event.kind = row.kind;
        event.source = row.source;
        event.len = row.len;
        EXPECT_EQ(answers_from_target(event, target), row.answers) << row.what;
    }
}

TEST(SessionLoopback, ReplacementPathFromARestartedServer) {
    Loop loop;
    loop.join_admitted(SessionPhase::Playing);
    loop.ticks(2);
    // The same identity seed, a new process key: a restarted server.
    tovek::test::LoopbackServer restarted(2, 0, loop.server.seed());
    auto socket = transport::TransportSocket::connect(restarted.address(), client_identity(), std::nullopt,
                                                      loop.w.clock)
                      .value();
    for (int i = 0; i < 20 && !socket.is_established(); ++i) {
        restarted.step(loop.now());
        (void)socket.advance_handshake();
    }
    ASSERT_TRUE(socket.is_established());
    const auto offered = loop.session->offer_replacement_path(std::move(socket));
    ASSERT_FALSE(offered.ok());
    EXPECT_EQ(offered.error().kind(), core::ErrorKind::PermissionDenied);
    EXPECT_EQ(offered.error().message(), "replacement path has a different server identity or instance");
}

TEST(SessionLoopback, ReplacementPathToTheSameServerIsAdopted) {
    Loop loop;
    const auto second = loop.server.add_path(2);
    loop.join_admitted(SessionPhase::Playing);
    loop.ticks(2);
    auto socket =
        transport::TransportSocket::connect(second, client_identity(), std::nullopt, loop.w.clock).value();
    for (int i = 0; i < 20 && !socket.is_established(); ++i) {
        loop.server.step(loop.now());
        (void)socket.advance_handshake();
    }
    ASSERT_TRUE(socket.is_established());
    const auto offered = loop.session->offer_replacement_path(std::move(socket));
    ASSERT_TRUE(offered.ok()) << offered.error().text();
    EXPECT_TRUE(*offered);
    EXPECT_EQ(loop.session->record().path_generation, 2u);
    const auto statuses = loop.server.count<protocol::StatusRequest>();
    for (int i = 0; i < 4 && loop.session->destination() != second; ++i) loop.tick();
    EXPECT_EQ(loop.session->destination(), second);
    EXPECT_EQ(loop.w.lines.lines.back(), "session path changed: " + transport::format_socket_address(second));
    EXPECT_FALSE(loop.session->record().path_check.has_value());
    EXPECT_FALSE(loop.session->round_trip().has_value());
    // The status request goes out again at once over the new path.
    loop.tick();
    loop.server.step(loop.now());
    EXPECT_EQ(loop.server.count<protocol::StatusRequest>(), statuses + 1);
}

TEST(SessionLoopback, RouteHintQuery) {
    tovek::test::SessionWorld w;
    tovek::test::LoopbackServer server;
    server.route_hints = {protocol::route::Ipv4{{192, 0, 2, 7}, 27777},
                          protocol::route::Directory{"https://directory.example/servers", {9}}};
    auto socket =
        transport::TransportSocket::connect(server.address(), client_identity(), std::nullopt, w.clock).value();
    // Before the handshake the server's keys are unknown.
    auto early = RouteHintQuery::create(std::move(socket), w.clock);
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(early.error().message(), "route query needs an authenticated server");

    socket = transport::TransportSocket::connect(server.address(), client_identity(), std::nullopt, w.clock).value();
    for (int i = 0; i < 20 && !socket.is_established(); ++i) {
        server.step(w.clock.now_monotonic());
        (void)socket.advance_handshake();
    }
    auto query = RouteHintQuery::create(std::move(socket), w.clock).value();
    std::optional<core::Result<std::vector<protocol::RouteHint>>> result;
    for (int i = 0; i < 100 && !result; ++i) {
        server.step(w.clock.now_monotonic());
        result = query_route_hints(query);
        if (!result) w.clock.advance(10ms);
    }
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->ok()) << result->error().text();
    EXPECT_EQ(**result, server.route_hints);
    auto back = std::move(query).into_connection();
    EXPECT_TRUE(back.is_established());
}

// A reply of the route-hints kind that the codec refuses ends the query at
// once with no hints, rather than when the query times out, unless it
// names another query; a reply whose header is not one of the route-hints
// kind is ignored.
namespace {

// A sound route-hints reply with its total raised past 585 where it sits,
// after the header, the nonce and the index.
std::vector<std::uint8_t> total_586(std::uint64_t query) {
    std::vector<std::uint8_t> bytes;
    const protocol::RouteHints part{query, 0, 1, protocol::route::Ipv4{{192, 0, 2, 7}, 27777}};
    EXPECT_TRUE(protocol::encode_message(part, bytes, protocol::DATAGRAM_LIMIT).ok());
    bytes[17] = 586 & 0xFF;
    bytes[18] = 586 >> 8;
    return bytes;
}

}  // namespace

TEST(SessionLoopback, ARefusedRouteHintsReplyEndsTheQueryAtOnce) {
    struct Row {
        const char* name;
        std::function<std::vector<std::uint8_t>(std::uint64_t)> reply;  // given the query's nonce
        bool ends;
    };
    const auto cut = [&](std::size_t n, std::uint64_t to_nonce) {
        return [=](std::uint64_t query) {
            auto bytes = total_586(query + to_nonce);
            bytes.resize(n);
            return bytes;
        };
    };
    const Row rows[] = {
        {"total 586", total_586, true},
        {"total 586 for another query", [&](std::uint64_t q) { return total_586(q + 1); }, false},
        {"the header and another query's nonce", cut(15, 1), false},
        {"the header and the nonce", cut(15, 0), true},
        {"the header and too little to name a query", cut(14, 1), true},
        {"the header alone", cut(7, 1), true},
        {"another protocol version", [&](std::uint64_t q) { auto b = total_586(q); b[5] += 1; return b; }, false},
        {"another kind", [&](std::uint64_t q) { auto b = total_586(q); b[6] = 27; return b; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tovek::test::SessionWorld w;
        tovek::test::LoopbackServer server;
        server.answer_route_queries = false;
        auto socket =
            transport::TransportSocket::connect(server.address(), client_identity(), std::nullopt, w.clock).value();
        for (int i = 0; i < 20 && !socket.is_established(); ++i) {
            server.step(w.clock.now_monotonic());
            (void)socket.advance_handshake();
        }
        auto query = RouteHintQuery::create(std::move(socket), w.clock).value();
        const auto started = w.clock.now_monotonic();
        ASSERT_FALSE(query_route_hints(query).has_value());  // sends the query
        server.step(w.clock.now_monotonic());
        ASSERT_EQ(server.count<protocol::RouteQuery>(), 1u);
        const std::uint64_t nonce = std::get<protocol::RouteQuery>(server.received().back()).query;

        const auto bytes = row.reply(nonce);
        ASSERT_FALSE(protocol::decode_message(bytes, protocol::DATAGRAM_LIMIT).ok());
        server.send_raw(bytes);
        const auto result = query_route_hints(query);
        EXPECT_EQ(w.clock.now_monotonic(), started);
        if (!row.ends) {
            EXPECT_FALSE(result.has_value());
            continue;
        }
        ASSERT_TRUE(result.has_value());
        ASSERT_TRUE(result->ok()) << result->error().text();
        EXPECT_TRUE((*result)->empty());
    }
}

// The session's own collection ends as the query does: a reply the codec
// refuses (total 586) closes it in the pump that takes it, not when its
// five seconds are over, and the hints of the last completed collection
// stay; one naming another collection is ignored.
TEST(SessionLoopback, ARefusedRouteHintsReplyEndsTheSessionsCollectionAtOnce) {
    Loop loop;
    const std::vector<protocol::RouteHint> hints = {protocol::route::Ipv4{{192, 0, 2, 7}, 27777}};
    loop.server.route_hints = hints;
    loop.join_admitted();
    loop.ticks(4);
    ASSERT_EQ(loop.session->route_hints(), hints);
    auto& r = loop.session->record();
    ASSERT_FALSE(r.route_hints.is_open());

    // A new collection, which the server leaves to the client's refused
    // replies.
    loop.server.answer_route_queries = false;
    r.next_route_query_at = r.clock_now;
    loop.tick();
    loop.server.step(loop.now());
    ASSERT_TRUE(r.route_hints.is_open());
    const std::uint64_t nonce = std::get<protocol::RouteQuery>(loop.server.received().back()).query;
    ASSERT_EQ(nonce, r.route_hints.nonce());
    ASSERT_FALSE(protocol::decode_message(total_586(nonce), protocol::DATAGRAM_LIMIT).ok());

    loop.server.send_raw(total_586(nonce + 1));
    loop.tick();
    EXPECT_TRUE(r.route_hints.is_open());
    loop.server.send_raw(total_586(nonce));
    loop.tick();
    EXPECT_FALSE(r.route_hints.is_open());
    EXPECT_LT(r.clock_now - r.route_hints.opened_at(), 1s);
    EXPECT_EQ(loop.session->route_hints(), hints);
}

TEST(SessionLoopback, RejoinChecksTheConnectionsPeer) {
    tovek::test::SessionWorld w;
    tovek::test::LoopbackServer server;
    auto other = server.address();
    other.port = static_cast<std::uint16_t>(other.port + 1);
    auto socket =
        transport::TransportSocket::connect(server.address(), client_identity(), std::nullopt, w.clock).value();
    const auto refused = ClientSession::rejoin(other, std::nullopt, std::move(socket), w.env());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), core::ErrorKind::InvalidInput);
    EXPECT_EQ(refused.error().message(), "game transport destination differs from join");

    // The destination written as a mapped address is the same server.
    auto mapped = server.address();
    mapped.ip = transport::IpAddress::v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1});
    socket = transport::TransportSocket::connect(server.address(), client_identity(), std::nullopt, w.clock).value();
    auto joined = ClientSession::rejoin(mapped, std::nullopt, std::move(socket), w.env());
    ASSERT_TRUE(joined.ok()) << joined.error().text();
    EXPECT_EQ(joined->state(), SessionPhase::Connecting);
    EXPECT_TRUE(joined->record().native_presentation);
    EXPECT_EQ(joined->destination(), server.address());
}
