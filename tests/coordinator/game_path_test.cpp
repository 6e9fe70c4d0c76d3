/*
 * Checks how a player finds a way to a game server, directly, by a punch or through a relay, and
 * which answer wins. probe_server_status validates its arguments, sends the first hellos and
 * returns the state of the attempt; connect_game_server is then polled with that state until it
 * yields a single result. Race joins a coordinator, a game server and a manual clock, and its
 * run() works them round by round. The loopback tests close off the better paths in turn, so each
 * result shows which fallback was taken.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "coordinator/game_path.hpp"
#include "loopback.hpp"
#include "net/loopback/server/loopback_server.hpp"
#include "support/coordinator/fixtures.hpp"

namespace tovek::coordinator {
namespace {

using namespace std::chrono_literals;
using test::key_hex;
using test::socket;

TEST(GamePathRace, OrderOfAnswers) {
    using std::chrono::microseconds;
    // The fields are the time taken, whether the path is relayed, whether it is IPv4, and a
    // tie-break. They are compared in that order, with the time first cut to whole milliseconds.
    const RaceEntry relayed{microseconds(12400), true, true, 1};
    const RaceEntry direct{microseconds(12900), false, true, 9};
    // The relayed entry is half a millisecond faster and has the smaller tie-break, 1 against 9,
    // yet it loses: 12.4 and 12.9 both count as 12, and being direct is weighed before the
    // tie-break.
    EXPECT_TRUE(race_entry_wins(direct, relayed));  // both 12 ms: direct first
    EXPECT_FALSE(race_entry_wins(relayed, direct));
    // 11.999 is cut to 11, not rounded to 12, and a whole millisecond outweighs the relay.
    EXPECT_TRUE(race_entry_wins({microseconds(11999), true, true, 9}, direct));  // 11 ms beats 12 ms
    const RaceEntry v6{microseconds(12000), false, false, 9};
    EXPECT_TRUE(race_entry_wins(v6, direct));  // IPv6 before IPv4
    // Milliseconds, path and family are all equal, so the last field decides: 3 beats 9, and 10
    // below does not.
    EXPECT_TRUE(race_entry_wins({microseconds(12500), false, true, 3}, direct));  // smaller tie-break
    EXPECT_FALSE(race_entry_wins({microseconds(12500), false, true, 10}, direct));
}

TEST(GamePathProbe, ChecksItsArguments) {
    const auto identity = test::seeded_identity(0x22);
    const auto key = transport::IdentityKey::from_hex(key_hex(0x51));
    const core::Error budget = core::invalid_data("status needs usable addresses within the 4 KiB DNS budget");
    // These are 129 copies of one address, and they are still refused: here entries are counted
    // with their repeats, whereas usable_coordinator_addresses drops repeats first.
    std::vector<SocketAddress> many(129, socket("192.0.2.1:27777"));
    // After the empty and the over-long list come port zero, unspecified, broadcast and multicast
    // addresses in both families. The last one is an unspecified IPv4 address in mapped IPv6 form,
    // which is noticed only if the mapping is looked through.
    for (const auto& list : std::vector<std::vector<SocketAddress>>{
             {}, many, {socket("192.0.2.1:0")}, {socket("0.0.0.0:1")}, {socket("255.255.255.255:1")},
             {socket("239.1.2.3:1")}, {socket("[::]:1")}, {socket("[ff02::1]:1")}, {socket("[::ffff:0.0.0.0]:1")}}) {
        auto r = probe_server_status(list, identity, key, std::nullopt, {}, false);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), budget);
    }
    os::ManualClock clock;
    const AssistanceListing listing{{"127.0.0.1", key_hex(0x61)}, socket("192.0.2.9:27777")};
    // A coordinator finds a server by its key, so a listing is of no use without one, even though
    // the direct address is fine.
    auto keyless = probe_server_status({socket("192.0.2.1:27777")}, identity, std::nullopt, std::nullopt,
                                       std::span(&listing, 1), false, clock);
    ASSERT_FALSE(keyless.ok());
    EXPECT_EQ(keyless.error(), core::invalid_data("assisted status needs a server identity"));
    // The game address in a listing is checked apart from the direct addresses, which are valid in
    // this call.
    const AssistanceListing unusable{{"127.0.0.1", key_hex(0x61)}, socket("0.0.0.0:27777")};
    auto bad_game = probe_server_status({socket("192.0.2.1:27777")}, identity, key, std::nullopt,
                                        std::span(&unusable, 1), false, clock);
    ASSERT_FALSE(bad_game.ok());
    EXPECT_EQ(bad_game.error(), core::invalid_data("assistance needs a usable game address"));

    // A repeated address and a mapped one with a usable IPv4 part are both accepted.
    auto direct = probe_server_status({socket("192.0.2.1:27777"), socket("192.0.2.1:27777"), socket("[::ffff:10.0.0.1]:27777")},
                                      identity, key, std::nullopt, {}, false, clock);
    ASSERT_TRUE(direct.ok());
    // The manual clock has not moved since the call, so the deadline can be compared exactly: 5 s
    // for direct probes alone, 20 s below once a listing is added.
    EXPECT_EQ(direct->deadline(), clock.now_monotonic() + 5s);
    auto assisted = probe_server_status({socket("192.0.2.1:27777")}, identity, key, std::nullopt,
                                        std::span(&listing, 1), false, clock);
    ASSERT_TRUE(assisted.ok());
    EXPECT_EQ(assisted->deadline(), clock.now_monotonic() + 20s);
}

// The sources that sent to a socket, from what waits on it.
std::set<SocketAddress> senders_to(transport::UdpSocket& socket) {
    // A set, so several hellos from one socket still count as one sender.
    std::set<SocketAddress> from;
    std::array<std::uint8_t, 2048> buffer{};
    for (;;) {
        auto got = socket.receive_from(buffer);
        // An empty socket ends the loop by failing to receive, so it must be nonblocking; a
        // blocking one would hang here.
        if (!got.ok()) break;
        from.insert(got->from);
    }
    return from;
}

TEST(GamePathLoopback, EachDistinctAddressIsProbedOnceAndEachListingAsksItsCoordinator) {
    auto first = transport::UdpSocket::bind(test::loopback_v4()).value();
    auto second = transport::UdpSocket::bind(test::loopback_v4()).value();
    ASSERT_TRUE(first.set_nonblocking().ok());
    ASSERT_TRUE(second.set_nonblocking().ok());
    const SocketAddress a = first.local_address().value();
    const SocketAddress b = second.local_address().value();
    test::TestCoordinator coordinator;
    os::ManualClock clock;
    const auto identity = test::seeded_identity(0x22);
    const auto key = transport::IdentityKey::from_hex(key_hex(0x51));
    const AssistanceListing listing{coordinator.endpoint(), socket("192.0.2.9:27777")};
    // a is passed twice. A second probe for it would show as a second source on the first socket.
    auto connect = probe_server_status({a, b, a}, identity, key, std::nullopt, std::span(&listing, 1), true, clock);
    ASSERT_TRUE(connect.ok());
    // The hellos are sent as the probes start: one source per address.
    EXPECT_EQ(senders_to(first).size(), 1u);
    EXPECT_EQ(senders_to(second).size(), 1u);
    EXPECT_TRUE(test::run_until(coordinator, clock, [&] {
        // The two plain sockets never answer, so no result can arrive; the loop waits for the
        // coordinator to gain a client.
        EXPECT_FALSE(connect_game_server(*connect).has_value());
        return coordinator.connected_clients() > 0;
    }));
}

// One player, one game server, and one coordinator that can reach it. The order of the members
// matters: key is read from server, which therefore has to be built first.
struct Race {
    test::TestCoordinator coordinator;
    test::LoopbackServer server;
    os::ManualClock clock;
    std::shared_ptr<const transport::LocalIdentity> player = test::seeded_identity(0x22);
    transport::IdentityKey key = server.identity()->identity_key();
    std::vector<std::string> lines;

    // The coordinator looks the server up by key, so punch and relay both depend on this entry.
    Race() { coordinator.servers[key.bytes()] = server.address(); }

    static SocketAddress closed_port() { return test::closed_udp_port(); }

    // Polls connect until it gives a result, stepping the server before each poll so that a ready
    // answer can be taken in the same round. advance_each_round then moves the manual clock,
    // letting waits measured on it run out.
    core::Result<GamePath> run(GameServerConnect& connect, std::chrono::milliseconds advance_each_round = 0ms) {
        std::optional<core::Result<GamePath>> out;
        // The callback holds a pointer to this Race, so connect must not be polled after the Race
        // is gone.
        connect.lines = [this](std::string_view line) { lines.emplace_back(line); };
        test::run_until(coordinator, clock, [&] {
            server.step(clock.now_monotonic());
            if (auto polled = connect_game_server(connect)) out.emplace(std::move(*polled));
            clock.advance(advance_each_round);
            return out.has_value();
        });
        // What run_until returns is dropped, because an empty out says the same; it becomes an
        // error so that callers have one result to check.
        if (!out) return core::fail(core::other_error("no result within the test's time"));
        return std::move(*out);
    }
};

TEST(GamePathLoopback, DirectAnswerWins) {
    Race race;
    auto connect = probe_server_status({race.server.address()}, race.player, race.key, std::nullopt, {}, false,
                                       race.clock);
    ASSERT_TRUE(connect.ok());
    auto path = race.run(*connect);
    ASSERT_TRUE(path.ok()) << path.error().text();
    EXPECT_FALSE(path->via_relay);
    EXPECT_EQ(path->status.target, race.server.address());
    // A direct win reports no path line, unlike the punch and the relay below.
    EXPECT_TRUE(race.lines.empty());
    EXPECT_FALSE(connect_game_server(*connect).has_value());  // after a result, nothing
}

TEST(GamePathLoopback, PunchedWhenTheDirectPortIsClosed) {
    Race race;
    const AssistanceListing listing{race.coordinator.endpoint(), race.server.address()};
    // The direct list holds only a closed port and the server's real address is in the listing
    // alone, so no direct answer can come.
    auto connect = probe_server_status({Race::closed_port()}, race.player, race.key, std::nullopt,
                                       std::span(&listing, 1), false, race.clock);
    ASSERT_TRUE(connect.ok());
    auto path = race.run(*connect, 1ms);
    ASSERT_TRUE(path.ok()) << path.error().text();
    // A punched path still runs straight to the server, so via_relay stays false and the reported
    // line is what tells it from a direct win.
    EXPECT_FALSE(path->via_relay);
    ASSERT_FALSE(race.lines.empty());
    // Searching backwards from position 0 is a test for a prefix; the elapsed time that follows is
    // left open.
    EXPECT_EQ(race.lines.front().rfind("secure game path=punch elapsed_ms=", 0), 0u) << race.lines.front();
}

TEST(GamePathLoopback, RelayedWhenThePunchIsRefused) {
    Race race;
    // Refusing the punch as well leaves the relay as the one path that can answer.
    race.coordinator.punch_refusal = RegistrationState::Rejected;
    const AssistanceListing listing{race.coordinator.endpoint(), race.server.address()};
    auto connect = probe_server_status({Race::closed_port()}, race.player, race.key, std::nullopt,
                                       std::span(&listing, 1), false, race.clock);
    ASSERT_TRUE(connect.ok());
    auto path = race.run(*connect, 2ms);
    ASSERT_TRUE(path.ok()) << path.error().text();
    EXPECT_TRUE(path->via_relay);
    ASSERT_FALSE(race.lines.empty());
    EXPECT_EQ(race.lines.front().rfind("secure game path=relay elapsed_ms=", 0), 0u) << race.lines.front();
    // The connection is still addressed by the game server's address, and relay_of maps that to
    // where its datagrams really go, here the listing coordinator.
    EXPECT_EQ(path->connection.relay_of(race.server.address()), race.coordinator.address());
}

TEST(GamePathLoopback, RelayNamedByTheCatalogue) {
    Race race;
    race.coordinator.punch_refusal = RegistrationState::Rejected;
    race.coordinator.relay_busy_rounds = 1'000'000;  // the listing coordinator never relays itself
    test::TestCoordinator relay(0xD1);
    // The relay needs an entry of its own, since Race's constructor filled in only
    // race.coordinator.
    relay.servers[race.key.bytes()] = race.server.address();
    race.coordinator.relays = {relay.endpoint()};
    const AssistanceListing listing{race.coordinator.endpoint(), race.server.address()};
    auto connect = probe_server_status({Race::closed_port()}, race.player, race.key, std::nullopt,
                                       std::span(&listing, 1), true, race.clock);
    ASSERT_TRUE(connect.ok());
    std::optional<core::Result<GamePath>> out;
    connect->lines = [&](std::string_view line) { race.lines.emplace_back(line); };
    // Race::run steps a single coordinator, so its loop is written out here with the relay stepped
    // as well; otherwise the relay would never answer.
    test::run_until(race.coordinator, race.clock, [&] {
        relay.step(race.clock.now_monotonic());
        race.server.step(race.clock.now_monotonic());
        if (auto polled = connect_game_server(*connect)) out.emplace(std::move(*polled));
        return out.has_value();
    });
    ASSERT_TRUE(out.has_value());
    ASSERT_TRUE(out->ok()) << out->error().text();
    EXPECT_TRUE((*out)->via_relay);
    EXPECT_EQ((*out)->connection.relay_of(race.server.address()), relay.address());
    // The address shows which relay was chosen; the count shows that traffic really passed through
    // it.
    EXPECT_GT(relay.relayed_datagrams, 0u);
}

TEST(GamePathLoopback, AnotherInstanceEndsEverything) {
    Race race;
    InstanceKey other{};
    // Address and key are the same as in the direct win above, so the expected instance is the one
    // thing that can make this fail.
    other.fill(0xEE);
    auto connect = probe_server_status({race.server.address()}, race.player, race.key, other, {}, false, race.clock);
    ASSERT_TRUE(connect.ok());
    auto path = race.run(*connect);
    ASSERT_FALSE(path.ok());
    // The mismatch comes back as the race's result with an error of its own, not as a timeout.
    EXPECT_EQ(path.error(), core::Error(core::ErrorKind::PermissionDenied, "server instance changed"));
}

}  // namespace
}  // namespace tovek::coordinator
