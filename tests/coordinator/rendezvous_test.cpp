/*
 * Drives the search for a game path, punched or relayed, and the fetch of a coordinator's relay
 * list against a test coordinator over loopback UDP. Both rigs work alike: a start call makes the
 * request, then each pass of run_until steps the coordinator and polls the request until there is
 * an outcome. Everything runs on one thread, so a peer answers only when a pass steps it. Time is
 * manual and moves only where a test or rig advances it. What the client sent is read back from
 * the coordinator's record.
 */
#include <gtest/gtest.h>

#include "coordinator/relay_catalogue.hpp"
#include "coordinator/rendezvous.hpp"
#include "coordinator/wire.hpp"
#include "loopback.hpp"
#include "support/coordinator/fixtures.hpp"

namespace tovek::coordinator {
namespace {

using test::key_hex;
using test::socket;

TEST(EndpointProbe, IsMagicVersionAndBinding) {
    Bytes32 binding{};
    // The values 1 to 32 are all different and none is zero, so a shifted, reversed or unfilled
    // copy of the binding cannot pass.
    for (std::size_t i = 0; i < binding.size(); ++i) binding[i] = static_cast<std::uint8_t>(i + 1);
    const auto probe = endpoint_probe(binding);
    // 4 bytes of magic, 1 of version and 32 of binding. This is an ASSERT because the indexing
    // below would run past the end of a shorter probe.
    ASSERT_EQ(probe.size(), 37u);
    EXPECT_EQ((std::array<std::uint8_t, 5>{probe[0], probe[1], probe[2], probe[3], probe[4]}),
              (std::array<std::uint8_t, 5>{0x54, 0x4B, 0x4E, 0x50, 0x01}));
    EXPECT_TRUE(std::equal(binding.begin(), binding.end(), probe.begin() + 5));
}

// The responder's identity and server_key are both made from 0x51 and have to change together: the
// coordinator is told where server_key lives, and the handshake is then made with the responder
// found there.
struct RendezvousRig {
    test::TestCoordinator coordinator;
    test::LoopbackResponder server{test::seeded_identity(0x51)};
    os::ManualClock clock;
    std::shared_ptr<const transport::LocalIdentity> player = test::seeded_identity(0x22);
    transport::IdentityKey server_key = *transport::IdentityKey::from_hex(key_hex(0x51));

    RendezvousRig() { coordinator.servers[server_key.bytes()] = server.address(); }

    Rendezvous start(GamePathKind kind) {
        auto r = start_rendezvous(coordinator.endpoint(), transport::IpAddress::Family::V4, server_key, player, kind,
                                  clock);
        EXPECT_TRUE(r.ok()) << r.error().text();
        return std::move(*r);
    }
    // Polls until a path or an error.
    core::Result<StartedGamePath> run(Rendezvous& r) {
        // Empty means still pending, a state that the Result inside cannot express. After the loop
        // an empty value can only mean that time ran out.
        std::optional<core::Result<StartedGamePath>> out;
        test::run_until(coordinator, clock, [&] {
            // The responder shares this thread, so it has to be stepped on each pass; otherwise
            // nothing would answer what the client sends it.
            server.step(clock.now_monotonic());
            auto polled = rendezvous_game_path(r);
            if (!polled.ok()) {
                out.emplace(core::fail(polled.error()));
            } else if (*polled) {
                out.emplace(std::move(**polled));
            }
            // At 5 ms a pass, the 2000 passes of run_until cover up to 10 s of manual time in
            // about two seconds of real time.
            clock.advance(std::chrono::milliseconds(5));  // repeats every 300 ms come due
            return out.has_value();
        });
        if (!out) return core::fail(core::other_error("no path within the test's time"));
        return std::move(*out);
    }
    // Finishes the handshake on a path already found. An error does not stop the loop: it counts
    // as not done yet and, if it lasts, becomes false when the passes run out. The clock is not
    // moved here.
    bool establish(transport::TransportSocket& connection) {
        return test::run_until(coordinator, clock, [&] {
            server.step(clock.now_monotonic());
            auto step = connection.advance_handshake();
            return step.ok() && *step;
        });
    }
};

TEST(Rendezvous, PunchedPathReachesTheServer) {
    RendezvousRig rig;
    Rendezvous r = rig.start(GamePathKind::Punch);
    auto path = rig.run(r);
    ASSERT_TRUE(path.ok()) << path.error().text();
    EXPECT_EQ(path->peer, rig.server.address());
    // The probe named this round's binding, and `bind` carried it too.
    ASSERT_EQ(rig.coordinator.bindings.count(r.observation().binding), 1u);
    const auto& first = rig.coordinator.received();
    // The numbers are positions in the Message variant: 7 is msg::Bind and 9 is msg::Connect. The
    // std::get calls that follow throw if the order of the alternatives changes, so the two have
    // to be kept in step.
    const auto bind = std::find_if(first.begin(), first.end(), [](const auto& m) { return m.message.index() == 7; });
    ASSERT_NE(bind, first.end());
    EXPECT_EQ(std::get<msg::Bind>(bind->message).token, r.observation().binding);
    EXPECT_EQ(std::get<msg::Bind>(bind->message).nonce, r.observation().nonce);
    const auto connect = std::find_if(first.begin(), first.end(), [](const auto& m) { return m.message.index() == 9; });
    ASSERT_NE(connect, first.end());
    // The connect takes the nonce after the bind's: a bind sent with 40 is followed by a connect
    // with 41.
    EXPECT_EQ(std::get<msg::Connect>(connect->message).nonce, r.observation().nonce + 1);
    ASSERT_TRUE(rig.establish(path->connection));
    // A punched path is direct, so its peer has no relay; the relayed test below expects the
    // coordinator's address at this point.
    EXPECT_FALSE(path->connection.relay_of(path->peer).has_value());
}

TEST(Rendezvous, RelayWaitsThroughBusyAndCarriesTheHandshake) {
    RendezvousRig rig;
    // The first two requests are answered Busy. For a relay that is a reason to ask again, while
    // the next test shows that it is final for a punch.
    rig.coordinator.relay_busy_rounds = 2;
    Rendezvous r = rig.start(GamePathKind::Relay);
    auto path = rig.run(r);
    ASSERT_TRUE(path.ok()) << path.error().text();
    EXPECT_EQ(rig.coordinator.count_of(22), 0u);  // acks go the other way
    EXPECT_GE(rig.coordinator.count_of(3), 3u);   // two refused relay_connect rounds, then the path
    ASSERT_TRUE(rig.establish(path->connection));
    EXPECT_EQ(path->connection.relay_of(path->peer), rig.coordinator.address());
    EXPECT_GT(rig.coordinator.relayed_datagrams, 0u);
}

TEST(Rendezvous, BusyEndsAPunch) {
    RendezvousRig rig;
    // The refusal state's name becomes part of the error text, so renaming the state changes the
    // message checked here.
    rig.coordinator.punch_refusal = RegistrationState::Busy;
    Rendezvous r = rig.start(GamePathKind::Punch);
    auto path = rig.run(r);
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.error(), core::other_error("rendezvous unavailable: Busy"));
}

TEST(Rendezvous, PathsAreCheckedAgainstTheCoordinator) {
    {
        RendezvousRig rig;
        rig.coordinator.path_override = socket("[::1]:27777");  // IPv6 from an IPv4 coordinator
        Rendezvous r = rig.start(GamePathKind::Punch);
        auto path = rig.run(r);
        ASSERT_FALSE(path.ok());
        EXPECT_EQ(path.error(), core::invalid_data("coordinator supplied an invalid game path"));
    }
    {
        RendezvousRig rig;
        rig.coordinator.path_override = socket("[::1]:27777");
        // The same IPv6 path that was refused for a punch is accepted here. Relayed traffic goes
        // to the coordinator, so the client's own IPv4 socket never has to reach the server's
        // address.
        Rendezvous r = rig.start(GamePathKind::Relay);
        auto path = rig.run(r);
        ASSERT_TRUE(path.ok()) << path.error().text();
        EXPECT_EQ(path->peer, socket("[::1]:27777"));
    }
    {
        RendezvousRig rig;
        rig.coordinator.path_override = socket("0.0.0.0:27777");  // the codec refuses it before the rendezvous
        Rendezvous r = rig.start(GamePathKind::Punch);
        auto path = rig.run(r);
        ASSERT_FALSE(path.ok());
        EXPECT_EQ(path.error(), core::invalid_data("invalid coordinator fields"));
    }
}

struct CatalogueRig {
    test::TestCoordinator coordinator;
    os::ManualClock clock;
    std::vector<RelayCandidate> candidates;
    std::optional<core::Error> error;

    // True means the fetch came to an end, either complete or with an error, so callers have to
    // look at `error` next. Candidates that arrived before an error are kept.
    bool fetch() {
        Bytes32 server{};
        server.fill(3);
        auto request = start_relay_catalogue(coordinator.endpoint(), server, test::seeded_identity(0x22), clock);
        EXPECT_TRUE(request.ok());
        return test::run_until(coordinator, clock, [&] {
            auto polled = poll_relay_catalogue(*request);
            if (!polled.ok()) {
                error = polled.error();
                return true;
            }
            // An empty poll does not say whether more is to come, which is why finished() is asked
            // separately.
            if (*polled) candidates.push_back(**polled);
            return request->finished();
        });
    }
    // Indices in the order they reached the coordinator, repeats included. fetch() leaves the
    // clock alone, so a resend timed by that clock cannot add one, and tests can compare the exact
    // list.
    std::vector<std::uint32_t> asked() const {
        std::vector<std::uint32_t> out;
        for (const auto& r : coordinator.received()) {
            if (const auto* ask = std::get_if<msg::RelayCandidates>(&r.message)) out.push_back(ask->index);
        }
        return out;
    }
};

TEST(RelayCatalogue, FetchesEntryByEntry) {
    CatalogueRig rig;
    rig.coordinator.relays = {{"relay-a.example", key_hex(0x61)}, {"192.0.2.44:4000", key_hex(0x62)}};
    ASSERT_TRUE(rig.fetch());
    ASSERT_FALSE(rig.error) << rig.error->text();
    ASSERT_EQ(rig.candidates.size(), 2u);
    EXPECT_EQ(rig.candidates[0].endpoint, rig.coordinator.relays[0]);
    EXPECT_TRUE(rig.candidates[0].private_coordinator);  // reached at 127.0.0.1
    // Two entries take three questions: indices 0 and 1 bring the relays, and asking for 2 shows
    // that there are no more.
    EXPECT_EQ(rig.asked(), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(RelayCatalogue, RefusesDuplicatesAndOversizedCatalogues) {
    {
        CatalogueRig rig;
        // A host without a port means port 27778, so both texts name one address. The different
        // keys do not save the second, while the first was already delivered and stays.
        rig.coordinator.relays = {{"r", key_hex(0x61)}, {"r:27778", key_hex(0x62)}};
        ASSERT_TRUE(rig.fetch());
        ASSERT_TRUE(rig.error);
        EXPECT_EQ(*rig.error, core::invalid_data("duplicate relay candidate"));
        EXPECT_EQ(rig.candidates.size(), 1u);
    }
    {
        // Each endpoint costs 87 + 243 bytes of JSON and a comma: from 2,
        // 49 of them make 16,221 bytes and the 50th 16,552.
        CatalogueRig rig;
        for (int i = 0; i < 60; ++i) {
            // 3 + 57 + 1 + 60 + 1 + 60 + 1 + 60 = 243. The number in front runs from 100 to 159,
            // always three digits, which keeps the hosts distinct, so the duplicate check stays
            // quiet, and equally long, so the sum above holds. No label exceeds the 63 characters
            // DNS allows.
            std::string host = std::to_string(100 + i) + std::string(57, 'a') + "." + std::string(60, 'b') + "." +
                               std::string(60, 'c') + "." + std::string(60, 'd');
            ASSERT_EQ(host.size(), 243u);
            rig.coordinator.relays.push_back({host, key_hex(0x61)});
        }
        ASSERT_TRUE(rig.fetch());
        ASSERT_TRUE(rig.error);
        EXPECT_EQ(*rig.error, core::invalid_data("relay catalog exceeds 16 KiB"));
        // 16 KiB is 16,384: 16,221 bytes still fit and 16,552 do not, so the 50th is refused. With
        // 60 relays on offer the limit ends the fetch, not the end of the list.
        EXPECT_EQ(rig.candidates.size(), 49u);
    }
}

}  // namespace
}  // namespace tovek::coordinator
