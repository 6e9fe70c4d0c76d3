// Joins: the key a join is pinned to, the choice between the first path and
// the hinted direct one, and joins and row probes against the loopback game
// server over real UDP (which also answers LAN discovery).

#include "browser_fixture.hpp"
#include "net/loopback/server/loopback_server.hpp"
#include "settings/server_book.hpp"
#include "support/join_pin.hpp"
#include "transport/address_text.hpp"

namespace tovek::frontend::test {
namespace {

using namespace std::chrono_literals;

// Only loopback traffic leaves: scans reach the test server and nothing else.
class LoopbackLan final : public transport::LanPlatform {
public:
    core::Result<std::vector<transport::InterfaceAddress>> interfaces() override {
        return std::vector<transport::InterfaceAddress>{};
    }
    core::Result<transport::UdpSocket> bind(const transport::SocketAddress& local) override {
        transport::SocketAddress any;
        any.ip = local.ip.family == transport::IpAddress::Family::V6
                     ? *transport::IpAddress::parse("::1")
                     : transport::IpAddress::v4(127, 0, 0, 1);
        return transport::UdpSocket::bind(any);
    }
    core::Result<std::size_t> send(transport::UdpSocket& socket, std::span<const std::uint8_t> bytes,
                                   const transport::SocketAddress& to) override {
        if (to.ip == transport::IpAddress::v4(127, 0, 0, 1)) return socket.send_to(bytes, to);
        return bytes.size();
    }
};

std::array<std::uint8_t, 32> seed_of(std::uint8_t fill) {
    std::array<std::uint8_t, 32> seed{};
    seed.fill(fill);
    return seed;
}

class BrowserJoin : public BrowserTest {
protected:
    BrowserServices lan_services() {
        BrowserServices s = services();
        s.lan = &lan_;
        return s;
    }
    // Polls the route with the server stepped in between, 10 ms a step.
    core::Result<GamePath> drive(ServerBrowser& browser, tovek::test::LoopbackServer& server) {
        for (int i = 0; i < 1000; ++i) {
            server.step(clock_.now_monotonic());
            if (auto status = browser.refresh_status(); !status.ok()) return core::fail(status.error());
            if (auto route = browser.prepare_join_route()) return std::move(*route);
            clock_.advance(10ms);
        }
        return core::fail(core::other_error("the route never finished"));
    }
    // Steps the browser until the shown row's status settles.
    std::string settle_row(ServerBrowser& browser, tovek::test::LoopbackServer& server) {
        for (int i = 0; i < 1000; ++i) {
            server.step(clock_.now_monotonic());
            browser.poll_discovery(0, 8);
            EXPECT_TRUE(browser.refresh_status().ok());
            if (!browser.rows().empty()) {
                auto outcome = browser.row_outcome(browser.rows().front());
                if (outcome && !std::holds_alternative<settings::ProbeChecking>(*outcome)) {
                    EXPECT_LE(browser.status().probes.size(), 8u);
                    return row_status_text(*outcome);
                }
            }
            clock_.advance(10ms);
        }
        return "unsettled";
    }
    LoopbackLan lan_;
};

TEST_F(BrowserJoin, PinnedKeyAndSuppliedKey) {
    const auto a = key_of(1);
    const auto b = key_of(2);
    const auto stranger = key_of(3);  // known to nothing: no join is pinned to it
    settings::Book book;
    book.servers["192.0.2.1:27777"].key = a.to_hex();
    ASSERT_TRUE(write_book(book, book_path()).ok());
    ServerBrowser browser = load();

    auto refused = browser.begin_join("192.0.2.1", b);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "supplied server key differs from the remembered identity");
    ASSERT_TRUE(browser.begin_join("192.0.2.1", a).ok());
    // A literal address is its own lookup: no resolver runs, the joining
    // screen goes straight to the connection.
    EXPECT_FALSE(browser.join_lookup_pending());
    EXPECT_TRUE(browser.join_route_pending());
    EXPECT_TRUE(tovek::test::join_pinned_to(browser, a, b));
    // The remembered key pins the join when none is supplied.
    ASSERT_TRUE(browser.begin_join("192.0.2.1").ok());
    EXPECT_TRUE(tovek::test::join_pinned_to(browser, a, b));
    // Nothing known: no key.
    ASSERT_TRUE(browser.begin_join("192.0.2.2").ok());
    EXPECT_TRUE(tovek::test::join_pinned_to(browser, std::nullopt, stranger));
    // No book entry: the supplied key.
    ASSERT_TRUE(browser.begin_join("192.0.2.3:27777", b).ok());
    EXPECT_EQ(browser.join_target(), "192.0.2.3:27777");
    EXPECT_TRUE(tovek::test::join_pinned_to(browser, b, a));
    // What the book holds now is what the joins remembered.
    const auto remembered = read_server_book(profile_).value();
    EXPECT_EQ(remembered.servers.at("192.0.2.1:27777").key, a.to_hex());
    EXPECT_EQ(remembered.servers.at("192.0.2.2:27777").key, stranger.to_hex());
    EXPECT_EQ(remembered.servers.at("192.0.2.3:27777").key, b.to_hex());
    // Clearing empties what the route would have taken.
    ASSERT_TRUE(browser.begin_join("192.0.2.3:27777").ok());
    EXPECT_TRUE(browser.join_route_pending());
    browser.clear_join_state();
    EXPECT_FALSE(browser.join_route_pending());
    EXPECT_FALSE(browser.prepare_join_route().has_value());
}

TEST(JoinRouteChoice, SecondPathAndSwitchRules) {
    using std::chrono::nanoseconds;
    const auto ms = [](double v) { return nanoseconds(static_cast<std::int64_t>(v * 1'000'000)); };
    struct Case {
        double first;
        bool relayed;
        double second;
        bool second_wins;
    };
    const Case joins[] = {
        {40, true, 40.9, true}, {40, true, 41, true}, {40, true, 41.001, false},
        {40, false, 40, false}, {40, false, 39.999, true}, {40, false, 40.9, false},
    };
    for (const Case& c : joins) {
        EXPECT_EQ(second_path_wins(ms(c.first), c.relayed, ms(c.second)), c.second_wins)
            << c.first << (c.relayed ? " relayed vs " : " direct vs ") << c.second;
    }
    const Case switches[] = {
        {50, true, 51, true},     {50, true, 51.001, false}, {40, false, 34.999, true},
        {40, false, 35, false},   {6, false, 4.9, true},     {6, false, 5, false},
    };
    for (const Case& c : switches) {
        EXPECT_EQ(should_switch_path(ms(c.second), ms(c.first), c.relayed), c.second_wins)
            << c.first << (c.relayed ? " relayed, new " : " direct, new ") << c.second;
    }
    EXPECT_FALSE(should_switch_path(ms(1), std::nullopt, true));
}

TEST(JoinRouteChoice, DirectHintsAreDistinctAndAtMost128) {
    std::vector<protocol::RouteHint> hints;
    hints.reserve(301);
    hints.push_back(protocol::route::Directory{"https://d.example/", {1}});
    for (int i = 0; i < 300; ++i) {
        hints.emplace_back(protocol::route::Ipv4{{10, 0, static_cast<std::uint8_t>(i % 200 / 100), static_cast<std::uint8_t>(i % 100 + 1)}, 27777});
    }
    const auto addresses = direct_hint_addresses(hints);
    ASSERT_EQ(addresses.size(), 128u);
    EXPECT_EQ(transport::format_socket_address(addresses.front()), "10.0.0.1:27777");
    EXPECT_EQ(transport::format_socket_address(addresses[100]), "10.0.1.1:27777");
}

TEST(JoinRouteChoice, TheAddressTheFirstPathReachedIsNotHintedAgain) {
    std::vector<protocol::RouteHint> hints;
    hints.push_back(protocol::route::Ipv4{{10, 0, 0, 1}, 27777});
    hints.push_back(protocol::route::Ipv4{{10, 0, 0, 2}, 27777});
    hints.push_back(protocol::route::Ipv4{{10, 0, 0, 1}, 27778});
    const auto texts = [](const std::vector<transport::SocketAddress>& addresses) {
        std::vector<std::string> out;
        for (const auto& a : addresses) out.push_back(transport::format_socket_address(a));
        return out;
    };
    transport::SocketAddress proved;
    proved.ip = transport::IpAddress::v4(10, 0, 0, 1);
    proved.port = 27777;
    const std::vector<std::string> rest = {"10.0.0.2:27777", "10.0.0.1:27778"};
    EXPECT_EQ(texts(direct_hint_addresses(hints, proved)), rest);
    // The same address written in its IPv4-mapped form.
    proved.ip = transport::IpAddress::v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 1});
    EXPECT_EQ(texts(direct_hint_addresses(hints, proved)), rest);
    EXPECT_EQ(direct_hint_addresses(hints).size(), 3u);
}

// The server answers between steps, so each round trip costs one step: the
// step that starts the route, three for the handshake (cookie, response,
// confirmation), one for the status and one for the route hints. Every
// request leaves in the step whose answer made it possible.
TEST_F(BrowserJoin, AJoinTakesOneStepPerRoundTrip) {
    tovek::test::LoopbackServer server;
    ServerBrowser browser = load();
    ASSERT_TRUE(browser.begin_join(transport::format_socket_address(server.address())).ok());
    int steps = 0;
    std::optional<core::Result<GamePath>> route;
    while (steps < 50 && !route) {
        server.step(clock_.now_monotonic());
        ASSERT_TRUE(browser.refresh_status().ok());
        route = browser.prepare_join_route();
        ++steps;
    }
    ASSERT_TRUE(route.has_value());
    ASSERT_TRUE(route->ok()) << route->error().text();
    EXPECT_EQ(steps, 6);
    EXPECT_EQ(server.count<protocol::StatusRequest>(), 1u);
    EXPECT_EQ(server.count<protocol::RouteQuery>(), 1u);
}

TEST_F(BrowserJoin, LoopbackJoinPinsTheKeyAndARestartedServerIsRefused) {
    std::uint16_t port = 0;
    std::string address;
    std::array<std::uint8_t, 32> proved{};
    {
        tovek::test::LoopbackServer server;
        // A loopback address is no valid hint, so the server's answer never
        // comes: the join goes on with the first path once the query gives up.
        server.route_hints = {protocol::route::Ipv4{{127, 0, 0, 1}, server.address().port}};
        port = server.address().port;
        address = transport::format_socket_address(server.address());
        ServerBrowser browser = load();
        ASSERT_TRUE(browser.begin_join(address).ok());
        auto path = drive(browser, server);
        ASSERT_TRUE(path.ok()) << path.error().text();
        EXPECT_TRUE(path->connection.is_established());
        EXPECT_EQ(path->status.status, server.status);
        proved = path->status.identity_key;
        EXPECT_EQ(proved, server.identity()->identity_key().bytes());
        const auto remembered_at = std::chrono::duration_cast<std::chrono::seconds>(
            clock_.now_wall().time_since_epoch()).count();
        ASSERT_TRUE(browser.remember_server_identity(proved).ok());
        EXPECT_TRUE(browser.identity_remembered());
        const auto entry = read_server_book(profile_)->servers.at(address);
        EXPECT_EQ(entry.key, transport::IdentityKey::from_bytes(proved)->to_hex());
        EXPECT_EQ(entry.joined, static_cast<std::uint64_t>(remembered_at));
    }
    // The same address now answers with another identity.
    tovek::test::LoopbackServer restarted(1, port, seed_of(9));
    ServerBrowser browser = load();
    ASSERT_TRUE(browser.begin_join(address).ok());
    auto refused = drive(browser, restarted);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), core::ErrorKind::PermissionDenied);
    EXPECT_EQ(refused.error().message().rfind("server identity changed", 0), 0u) << refused.error().message();
    // Its row, pinned by the book, shows the refusal.
    EXPECT_EQ(settle_row(browser, restarted), "Identity changed");
}

// Two local test servers are two servers: each joined once and remembered,
// a join to the second goes to the second, even when the first answers
// sooner. Filed under one identity, the two would be one row and the join
// would take whichever address answered first.
TEST_F(BrowserJoin, TwoLocalServersAreTwoServersAndAJoinGoesToTheOneTyped) {
    tovek::test::LoopbackServer first;
    tovek::test::LoopbackServer second;
    EXPECT_NE(first.identity()->identity_key(), second.identity()->identity_key());
    const std::string first_text = transport::format_socket_address(first.address());
    const std::string second_text = transport::format_socket_address(second.address());
    ServerBrowser browser = load();
    // Both steps, the first twice as often: its answers come first.
    const auto join = [&](const std::string& address) -> core::Result<GamePath> {
        TOVEK_TRY_STATUS(browser.begin_join(address));
        for (int i = 0; i < 1000; ++i) {
            first.step(clock_.now_monotonic());
            if (i % 2 == 1) second.step(clock_.now_monotonic());
            TOVEK_TRY_STATUS(browser.refresh_status());
            if (auto route = browser.prepare_join_route()) return std::move(*route);
            clock_.advance(10ms);
        }
        return core::fail(core::other_error("the route never finished"));
    };
    for (const std::string& address : {first_text, second_text}) {
        auto path = join(address);
        ASSERT_TRUE(path.ok()) << path.error().text();
        ASSERT_TRUE(browser.remember_server_identity(path->status.identity_key).ok());
    }
    for (int again = 0; again < 2; ++again) {
        auto path = join(second_text);
        ASSERT_TRUE(path.ok()) << path.error().text();
        EXPECT_EQ(path->status.target, second.address());
        EXPECT_EQ(path->status.identity_key, second.identity()->identity_key().bytes());
    }
}

TEST_F(BrowserJoin, ALanServerBecomesARowProbedToItsStatus) {
    tovek::test::LoopbackServer server;
    const std::string key = server.identity()->identity_key().to_hex();
    server.advertisement = "{\"version\":1,\"name\":\"Loop\",\"map\":\"harbour\",\"players\":3,\"capacity\":16,\"key\":\"" +
                           key + "\"}";
    ServerBrowser browser = ServerBrowser::load(profile_, {}, lan_services());
    const std::string address = transport::format_socket_address(server.address());
    ASSERT_TRUE(browser.scan_lan(address).ok());
    const std::string text = settle_row(browser, server);
    ASSERT_EQ(browser.rows().size(), 1u);
    const ServerEntry& row = *browser.row(0);
    EXPECT_EQ(row.name, "Loop");
    EXPECT_EQ(row.identity, server.identity()->identity_key());
    EXPECT_EQ(row.addresses, std::vector<std::string>{address});
    ASSERT_EQ(text.rfind("harbour \u00b7 3/16 \u00b7 ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 3), " ms");
    EXPECT_EQ(browser.probe_state_counts(), (std::array<std::size_t, 3>{0, 1, 0}));
}

// Rows regroup as probes prove identities and as the proofs go: two saved
// addresses of one server become one row, a lone one keeps its row and its
// key, and once the rows leave the screen both fall back to their addresses.
TEST_F(BrowserJoin, ProvedIdentitiesRegroupTheSavedRows) {
    tovek::test::LoopbackServer two_paths;
    const std::string first = transport::format_socket_address(two_paths.address());
    const std::string second = transport::format_socket_address(two_paths.add_path(2));
    tovek::test::LoopbackServer alone(1, 0, seed_of(7));
    const std::string lone = transport::format_socket_address(alone.address());
    settings::Book book;
    for (const std::string& a : {first, second, lone}) book.servers[a] = settings::Entry{};
    write_text(book_path(), settings::write_book_json(book));
    ServerBrowser browser = ServerBrowser::load(profile_, {}, lan_services());
    ASSERT_EQ(browser.rows().size(), 3u);

    const auto identities = [&browser] {
        std::map<std::string, std::optional<transport::IdentityKey>> out;
        for (std::size_t i = 0; i < browser.rows().size(); ++i) out[browser.rows()[i]] = browser.row(i)->identity;
        return out;
    };
    bool settled = false;
    for (int i = 0; i < 300 && !settled; ++i) {
        two_paths.step(clock_.now_monotonic());
        alone.step(clock_.now_monotonic());
        browser.poll_discovery(0, 8);
        ASSERT_TRUE(browser.refresh_status().ok());
        settled = browser.rows().size() == 2 && browser.status().probes.empty() && browser.status().queue.empty();
        clock_.advance(10ms);
    }
    ASSERT_TRUE(settled);
    const auto proved = identities();
    ASSERT_EQ(proved.size(), 2u);
    EXPECT_EQ(proved.at(lone), alone.identity()->identity_key());
    const auto merged = proved.contains(first) ? first : second;
    EXPECT_EQ(proved.at(merged), two_paths.identity()->identity_key());
    const auto row = std::find(browser.rows().begin(), browser.rows().end(), merged) - browser.rows().begin();
    std::vector<std::string> addresses = browser.row(static_cast<std::size_t>(row))->addresses;
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(addresses, (std::vector<std::string>{first, second}));
    EXPECT_TRUE(browser.snapshots().contains(lone));

    // Off screen, the proofs are dropped with the probes' results, and the
    // next rebuild groups by address again.
    browser.poll_discovery(8, 8);
    ASSERT_TRUE(browser.refresh_status().ok());
    browser.rebuild_rows();
    const std::map<std::string, std::optional<transport::IdentityKey>> unproved = {
        {first, std::nullopt}, {second, std::nullopt}, {lone, std::nullopt}};
    EXPECT_EQ(identities(), unproved);
}

}  // namespace
}  // namespace tovek::frontend::test

namespace tovek::frontend::test {
namespace {

// A remembered address without a pinned key learns its server's identity
// from its own answered probe. That answer already proved the identity the
// row's target now expects, so the status stays shown: the row is not
// probed again and again, dropping its answer each time.
TEST_F(BrowserJoin, ARowThatLearnsItsIdentityFromItsProbeKeepsItsStatus) {
    tovek::test::LoopbackServer server;
    const std::string address = transport::format_socket_address(server.address());
    settings::Book book;
    book.servers[address] = settings::Entry{};
    write_text(book_path(), settings::write_book_json(book));
    ServerBrowser browser = ServerBrowser::load(profile_, {}, lan_services());
    ASSERT_EQ(browser.rows().size(), 1u);
    const std::string first = settle_row(browser, server);
    ASSERT_EQ(first.rfind("harbour \u00b7 3/16 \u00b7 ", 0), 0u) << first;
    for (int i = 0; i < 100; ++i) {
        server.step(clock_.now_monotonic());
        browser.poll_discovery(0, 8);
        ASSERT_TRUE(browser.refresh_status().ok());
        ASSERT_EQ(browser.rows().size(), 1u);
        const auto outcome = browser.row_outcome(browser.rows().front());
        ASSERT_TRUE(outcome && std::holds_alternative<settings::ProbeReply>(*outcome)) << "step " << i;
        ASSERT_TRUE(browser.status().probes.empty()) << "step " << i;
        clock_.advance(10ms);
    }
    EXPECT_EQ(browser.row(0)->identity, server.identity()->identity_key());
    const auto snapshot = browser.snapshots().find(browser.rows().front());
    ASSERT_NE(snapshot, browser.snapshots().end());
    EXPECT_EQ(snapshot->second.key, server.identity()->identity_key());
    EXPECT_TRUE(std::holds_alternative<settings::LiveStatus>(snapshot->second.status));
}

}  // namespace
}  // namespace tovek::frontend::test
