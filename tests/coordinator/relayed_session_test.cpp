// The fault table's relay row: a join whose direct port is closed and whose
// punch is refused reaches the loopback server through the test relay and
// plays over it; leaving goes out over the relay as well and loses nothing.

#include <gtest/gtest.h>

#include <thread>

#include "coordinator/game_path.hpp"
#include "loopback.hpp"
#include "net/loopback/joining.hpp"
#include "net/session/world_load.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::coordinator {
namespace {

using namespace std::chrono_literals;

struct RelayedJoin : test::Joining {
    test::TempFolder cache;
    test::TestCoordinator relay;
    std::uint64_t ledger_before = world::loading_ledger().state().reserved;

    // Steps the relay and the server, then `poll`, until it is done.
    template <class Poll>
    bool run(Poll&& poll, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            relay.step(now());
            server.step(now());
            if (poll()) return true;
            w.clock.advance(net::client_tick_duration);
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
};

TEST(FaultTableRelay, PlaysOverTheTestRelay) {
    RelayedJoin j;
    const transport::IdentityKey key = j.server.identity()->identity_key();
    j.relay.servers[key.bytes()] = j.server.address();
    j.relay.punch_refusal = RegistrationState::Rejected;
    const AssistanceListing listing{j.relay.endpoint(), j.server.address()};
    auto connect = probe_server_status({test::closed_udp_port()}, test::joining_identity(), key, std::nullopt,
                                       std::span(&listing, 1), true, j.w.clock);
    ASSERT_TRUE(connect.ok()) << connect.error().text();
    connect->lines = [](std::string_view) {};
    std::optional<core::Result<GamePath>> path;
    ASSERT_TRUE(j.run([&] {
        if (auto polled = connect_game_server(*connect)) path.emplace(std::move(*polled));
        return path.has_value();
    }));
    ASSERT_TRUE(path->ok()) << path->error().text();
    ASSERT_TRUE((*path)->via_relay);

    auto session = net::ClientSession::rejoin(j.server.address(), assets::ObjectCache(j.cache.path),
                                              std::move((*path)->connection), j.env());
    ASSERT_TRUE(session.ok()) << session.error().text();
    j.session.emplace(std::move(*session));
    sim::TickInput input;
    ASSERT_TRUE(j.run([&] {
        EXPECT_TRUE(j.session->tick_client(input, j.now()).ok());
        auto& r = j.session->record();
        if (r.presentation_content && r.content_identity) {
            EXPECT_TRUE(j.session->confirm_content_installation(*r.content_identity).ok());
        }
        if ((r.world_load && r.world_load->cache_read) || r.content_load) {
            std::this_thread::sleep_for(net::client_tick_duration);
        }
        return j.session->state() == net::SessionPhase::Playing ||
               j.session->state() == net::SessionPhase::Disconnected;
    }));
    ASSERT_EQ(j.session->state(), net::SessionPhase::Playing) << j.session->end_reason().value_or("");
    EXPECT_EQ(j.session->transport_route(), j.relay.address());
    EXPECT_GT(j.relay.relayed_datagrams, 0u);

    // Leaving: the departure is answered through the relay.
    j.session->disconnect_with_message("left the server");
    auto departure = j.session->take_departure();
    ASSERT_TRUE(departure.has_value());
    std::optional<net::DepartureOutcome> outcome;
    ASSERT_TRUE(j.run([&] {
        outcome = net::depart_session(*departure, j.now());
        return outcome.has_value();
    }));
    EXPECT_EQ(*outcome, net::DepartureOutcome::Acknowledged);
    for (int i = 0; i < 1000 && j.session->record().disposal.job_count() != 0; ++i) {
        j.session->run_world_disposal(50ms);
    }
    EXPECT_EQ(j.session->record().disposal.job_count(), 0u);
    j.session.reset();
    // Bytes queued for the cache carry their charge until the cache worker
    // has written them.
    for (int i = 0; i < 10000 && world::loading_ledger().state().reserved != j.ledger_before; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(world::loading_ledger().state().reserved, j.ledger_before);
}

}  // namespace
}  // namespace tovek::coordinator
