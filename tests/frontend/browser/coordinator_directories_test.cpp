// The public lists over the coordinator client, against a test coordinator
// on 127.0.0.1: its directory becomes browser rows, its changes follow, a
// change of the coordinators setting keeps the lists it still names, and
// a listed server whose own address does not answer is joined through the
// coordinator (punched, or relayed when the punch is refused).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <variant>
#include <vector>

#include "browser_fixture.hpp"
#include "frontend/browser/coordinator_directories.hpp"
#include "net/loopback/server/loopback_server.hpp"
#include "transport/address_text.hpp"
#include "support/coordinator/fixtures.hpp"
#include "support/coordinator/test_coordinator.hpp"

namespace tovek::frontend::test {
namespace {

class CoordinatorDirectoriesTest : public BrowserTest {
protected:
    bool step_until(ServerBrowser& browser, const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            coordinator_.step(clock_.now_monotonic());
            (void)browser.refresh_status();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    const ServerEntry* entry_named(const ServerBrowser& browser, std::string_view name) {
        for (const auto& [key, entry] : browser.servers()) {
            if (entry.name == name) return &entry;
        }
        return nullptr;
    }
    tovek::test::TestCoordinator coordinator_;
};

// A UDP port on 127.0.0.1 with nothing behind it: bound, read, released.
transport::SocketAddress closed_udp_port() {
    auto probe = transport::UdpSocket::bind(tovek::test::loopback_v4()).value();
    return probe.local_address().value();
}

TEST_F(CoordinatorDirectoriesTest, PublicListingsBecomeRowsAndFollowChanges) {
    coordinator::Listing alpha = tovek::test::valid_listing(1, "192.0.2.7:27777");
    coordinator::Listing beta = tovek::test::valid_listing(2, "192.0.2.8:27777");
    beta.name = "Beta";
    coordinator_.listings = {{alpha.key, alpha}, {beta.key, beta}};

    BrowserServices s = services();
    s.directories = coordinator_directory_source(clock_);
    ServerBrowser browser = ServerBrowser::load(profile_, {coordinator_.endpoint()}, std::move(s));
    browser.set_public_lists_enabled(true);
    ASSERT_TRUE(step_until(browser, [&] { return browser.public_lists().index().size() == 2; })) << [&] {
        std::string all;
        for (const auto& l : lines_) all += l + "\n";
        return all;
    }();
    ASSERT_EQ(browser.public_lists().slots().size(), 1u);
    EXPECT_TRUE(browser.public_lists().slots()[0].ready);
    const ServerEntry* row = entry_named(browser, "Alpha");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->listing.has_value());
    EXPECT_EQ(row->listing->players, 3);

    // A change in place (same key, same addresses) reaches the row as it
    // stands: its name, its listing and whether FREE SLOTS keeps it.
    browser.filter.free_slots_only = true;
    browser.rebuild_rows();
    ASSERT_EQ(browser.rows().size(), 2u);
    const std::uint64_t before_change = browser.public_lists().index_version();
    alpha.players = 7;
    alpha.name = "Alpha Renamed";
    alpha.accepting = false;
    coordinator_.upsert(alpha);
    ASSERT_TRUE(step_until(browser, [&] {
        const ServerEntry* e = entry_named(browser, "Alpha Renamed");
        return e && e->listing && e->listing->players == 7;
    }));
    EXPECT_EQ(browser.public_lists().listings_changed_since(before_change),
              std::optional(std::vector<std::string>{"192.0.2.7:27777"}));
    ASSERT_EQ(browser.rows().size(), 1u);
    EXPECT_EQ(browser.row(0)->name, "Beta");
    browser.filter.free_slots_only = false;
    browser.rebuild_rows();
    EXPECT_EQ(browser.rows().size(), 2u);
    // A listing that went away is no change in place: the index is rebuilt.
    const std::uint64_t before_removal = browser.public_lists().index_version();
    coordinator_.remove(beta.key);
    ASSERT_TRUE(step_until(browser, [&] { return browser.public_lists().index().size() == 1; }));
    EXPECT_EQ(browser.public_lists().listings_changed_since(before_removal), std::nullopt);
    EXPECT_EQ(browser.rows().size(), 1u);
    EXPECT_EQ(browser.public_lists().notice(), std::nullopt);
}

// The nonces of the `subscribe` (or `unsubscribe`) messages a coordinator
// received, in order of arrival, each once: an unanswered `subscribe` is
// repeated under the same nonce.
template <class Op>
std::vector<std::uint64_t> nonces_seen(const tovek::test::TestCoordinator& coordinator) {
    std::vector<std::uint64_t> nonces;
    for (const auto& received : coordinator.received()) {
        const auto* op = std::get_if<Op>(&received.message);
        if (op && std::find(nonces.begin(), nonces.end(), op->nonce) == nonces.end()) nonces.push_back(op->nonce);
    }
    return nonces;
}

// A change of the coordinators setting changes every subscription's share
// of the directory memory, and a running subscription keeps the budget it
// was started with. So a slot kept for the same coordinator goes on showing
// the list it holds, but its subscription is ended on the wire and a new one
// (a new nonce, the new share) takes over; a coordinator that left the
// setting is told its subscription ended too.
TEST_F(CoordinatorDirectoriesTest, AKeptCoordinatorKeepsItsListWhileItsSubscriptionRestartsWithTheNewShare) {
    tovek::test::TestCoordinator a(0xC1), b(0xC2);
    const coordinator::Listing alpha = tovek::test::valid_listing(1, "192.0.2.7:27777");
    coordinator::Listing beta = tovek::test::valid_listing(2, "192.0.2.8:27777");
    beta.name = "Beta";
    a.listings = {{alpha.key, alpha}};
    b.listings = {{beta.key, beta}};

    BrowserServices s = services();
    s.directories = coordinator_directory_source(clock_);
    ServerBrowser browser = ServerBrowser::load(profile_, {a.endpoint()}, std::move(s));
    browser.set_public_lists_enabled(true);
    const PublicLists& lists = browser.public_lists();
    bool alpha_always_listed = true;
    const auto step_until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            a.step(clock_.now_monotonic());
            b.step(clock_.now_monotonic());
            (void)browser.refresh_status();
            alpha_always_listed = alpha_always_listed && lists.index().contains("192.0.2.7:27777");
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    const auto live = [&](std::size_t slot) {
        return lists.slots()[slot].subscription && lists.slots()[slot].subscription->ready();
    };
    ASSERT_TRUE(step_until([&] { return live(0); }));
    alpha_always_listed = true;  // listed from here on
    ASSERT_EQ(nonces_seen<coordinator::msg::Subscribe>(a).size(), 1u);
    const std::uint64_t first = nonces_seen<coordinator::msg::Subscribe>(a)[0];

    // [a] -> [b, a]: a's slot moves to the second place with its list.
    browser.apply_coordinators({b.endpoint(), a.endpoint()});
    ASSERT_EQ(lists.slots().size(), 2u);
    EXPECT_EQ(lists.slots()[1].endpoint, a.endpoint());
    EXPECT_EQ(lists.slots()[1].directory.size(), 1u);
    EXPECT_TRUE(lists.slots()[1].ready);
    EXPECT_EQ(lists.index().size(), 1u);
    ASSERT_TRUE(step_until([&] { return live(0) && live(1) && lists.index().size() == 2; }));
    EXPECT_TRUE(alpha_always_listed) << "the kept list left the index while its subscription restarted";
    EXPECT_EQ(nonces_seen<coordinator::msg::Unsubscribe>(a), std::vector<std::uint64_t>{first});
    const std::vector<std::uint64_t> subscribed = nonces_seen<coordinator::msg::Subscribe>(a);
    ASSERT_EQ(subscribed.size(), 2u);
    EXPECT_NE(subscribed[1], first);
    EXPECT_EQ(nonces_seen<coordinator::msg::Subscribe>(b).size(), 1u);
    EXPECT_TRUE(nonces_seen<coordinator::msg::Unsubscribe>(b).empty());

    // [b, a] -> [a]: b is told its subscription ended and its servers leave
    // the index at once; a restarts again, listed throughout.
    const std::uint64_t second = subscribed[1];
    const std::uint64_t of_b = nonces_seen<coordinator::msg::Subscribe>(b)[0];
    browser.apply_coordinators({a.endpoint()});
    ASSERT_EQ(lists.slots().size(), 1u);
    EXPECT_EQ(lists.index().size(), 1u);
    ASSERT_TRUE(step_until([&] { return live(0) && nonces_seen<coordinator::msg::Unsubscribe>(b).size() == 1; }));
    EXPECT_TRUE(alpha_always_listed);
    EXPECT_EQ(nonces_seen<coordinator::msg::Unsubscribe>(b), std::vector<std::uint64_t>{of_b});
    EXPECT_EQ(nonces_seen<coordinator::msg::Unsubscribe>(a), (std::vector<std::uint64_t>{first, second}));
    EXPECT_EQ(nonces_seen<coordinator::msg::Subscribe>(a).size(), 3u);
    EXPECT_EQ(lists.notice(), std::nullopt);
}

TEST_F(CoordinatorDirectoriesTest, ARefusingCoordinatorIsNamedInTheNotice) {
    coordinator_.reject_subscriptions = true;
    BrowserServices s = services();
    s.directories = coordinator_directory_source(clock_);
    ServerBrowser browser = ServerBrowser::load(profile_, {coordinator_.endpoint()}, std::move(s));
    browser.set_public_lists_enabled(true);
    ASSERT_TRUE(step_until(browser, [&] { return browser.public_lists().notice().has_value(); }));
    EXPECT_EQ(*browser.public_lists().notice(),
              "Public list: 1/1 coordinators unavailable. Direct join and LAN remain available.");
    ASSERT_FALSE(lines_.empty());
    EXPECT_EQ(lines_.back(), "coordinator " + coordinator_.address_text() + ": coordinator subscription budget is busy");
}

TEST_F(CoordinatorDirectoriesTest, AListedServerThatDoesNotAnswerDirectlyIsJoinedThroughTheCoordinator) {
    struct Row {
        bool punch_refused;
        bool via_relay;
    };
    for (const Row row : {Row{false, false}, Row{true, true}}) {
        SCOPED_TRACE(row.punch_refused ? "punch refused" : "punch answered");
        tovek::test::TestCoordinator coordinator;
        tovek::test::LoopbackServer server;
        const transport::IdentityKey key = server.identity()->identity_key();
        // The listing carries the server's instance, which only its status tells.
        std::optional<coordinator::InstanceKey> instance;
        {
            auto direct = probe_server_status({server.address()}, tovek::test::seeded_identity(0x22), key,
                                              std::nullopt, {}, false, clock_);
            ASSERT_TRUE(direct.ok());
            for (int i = 0; i < 2000 && !instance; ++i) {
                server.step(clock_.now_monotonic());
                if (auto polled = connect_game_server(*direct)) {
                    ASSERT_TRUE(polled->ok()) << polled->error().text();
                    instance = (*polled)->status.process_key;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_TRUE(instance.has_value());
        }
        coordinator::Listing listing = tovek::test::valid_listing(1, "127.0.0.1:1");
        listing.address = closed_udp_port();  // listed, but nothing answers there
        listing.key = key.to_hex();
        listing.instance = *instance;
        coordinator.listings = {{listing.key, listing}};
        coordinator.servers[key.bytes()] = server.address();  // where the coordinator's paths lead
        if (row.punch_refused) coordinator.punch_refusal = coordinator::RegistrationState::Rejected;

        BrowserServices s = services();
        s.directories = coordinator_directory_source(clock_);
        ServerBrowser browser = ServerBrowser::load(profile_, {coordinator.endpoint()}, std::move(s));
        browser.set_public_lists_enabled(true);
        const auto step = [&] {
            coordinator.step(clock_.now_monotonic());
            server.step(clock_.now_monotonic());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        for (int i = 0; i < 2000 && browser.public_lists().index().size() != 1; ++i) {
            step();
            (void)browser.refresh_status();
        }
        ASSERT_EQ(browser.public_lists().index().size(), 1u);

        ASSERT_TRUE(browser.begin_join(transport::format_socket_address(listing.address)).ok());
        std::optional<core::Result<GamePath>> path;
        for (int i = 0; i < 3000 && !path; ++i) {
            step();
            path = browser.prepare_join_route();
            clock_.advance(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(path.has_value());
        ASSERT_TRUE(path->ok()) << path->error().text();
        EXPECT_EQ((*path)->via_relay, row.via_relay);
        EXPECT_TRUE((*path)->connection.is_established());
        EXPECT_EQ((*path)->status.identity_key, key.bytes());
        EXPECT_EQ((*path)->status.process_key, *instance);
        const auto relay = (*path)->connection.relay_of(server.address());
        if (row.via_relay) {
            EXPECT_EQ(relay, coordinator.address());
        } else {
            EXPECT_EQ(relay, std::nullopt);
        }
    }
}

}  // namespace
}  // namespace tovek::frontend::test
