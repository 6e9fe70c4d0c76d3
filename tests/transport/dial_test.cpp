// Dialling over loopback against in-process responders with a manual clock.

#include <gtest/gtest.h>

#include <thread>

#include "handshake_fixture.hpp"
#include "transport/support/test_responder.hpp"
#include "transport/dial.hpp"

using namespace tovek;
using namespace tovek::transport;
using namespace tovek::test;
using namespace std::chrono_literals;

namespace {

// Holds the responders, the manual clock and both identities that a dial test needs. Nothing runs
// by itself: a test builds a dial from addresses(), then run() moves the dial, the servers and the
// clock forward in turn on one thread.
struct Servers {
    explicit Servers(int count) : server_identity(build_noise(seed_of(2)).value()) {
        for (int i = 0; i < count; ++i) {
            servers.push_back(std::make_unique<LoopbackResponder>(server_identity));
            // Silent is the starting state for every server, so a test must clear it on the one
            // that should answer.
            servers.back()->core.silent = true;
        }
    }
    // Keeps server order, so address i, heard[i] and servers[i] all refer to the same responder.
    std::vector<SocketAddress> addresses() const {
        std::vector<SocketAddress> out;
        for (const auto& s : servers) out.push_back(s->address());
        return out;
    }
    // Runs the dial in 10 ms steps until it finishes (at most 10 s),
    // noting when each address was taken from the queue and which servers
    // heard anything. A little real time passes per step so that loopback
    // delivery keeps up with the manual clock on a loaded machine.
    DialOutcome run(DialState& dial, std::vector<bool>& heard) {
        heard.assign(servers.size(), false);
        // Read before the first dial_server call, so the address taken at step 0 already counts as
        // a change and gets a time.
        std::size_t queued = dial.queued();
        for (int step = 0; step < 1000; ++step) {
            DialOutcome outcome = dial_server(dial);
            if (dial.queued() != queued) {
                queued = dial.queued();
                // A finished dial empties its queue without trying anything.
                if (!dial.finished()) attempt_times.push_back(clock.now_monotonic());
            }
            // Returns before the clock advances, so the clock still shows the moment of the call
            // that finished the dial. The exact 5500 ms check depends on this.
            if (!std::holds_alternative<DialPending>(outcome)) return outcome;
            std::this_thread::sleep_for(100us);
            for (std::size_t i = 0; i < servers.size(); ++i)
                if (servers[i]->step(clock.now_monotonic())) heard[i] = true;
            clock.advance(10ms);
        }
        // After 1000 steps of 10 ms the caller gets DialPending, so a stuck dial fails an
        // assertion and does not hang the test.
        return DialPending{};
    }
    std::vector<os::MonotonicTime> attempt_times;
    os::ManualClock clock;
    std::shared_ptr<const LocalIdentity> server_identity;
    std::vector<std::unique_ptr<LoopbackResponder>> servers;
    std::shared_ptr<const LocalIdentity> client_identity = build_noise(seed_of(1)).value();
};

TEST(Dial, AddressListIsBudgeted) {
    Servers s(0);
    const SocketAddress a = loopback_v4(5000);
    // 128 entries fill the budget exactly at 32 bytes each (128 * 32 = 4096) and one more is
    // refused. The entries are copies of one address, so duplicates count too.
    for (const auto& [count, ok] : {std::pair{0u, false}, std::pair{128u, true}, std::pair{129u, false}}) {
        auto dial = start_dial(std::vector<SocketAddress>(count, a), s.client_identity, std::nullopt, s.clock);
        EXPECT_EQ(dial.ok(), ok) << count;
        if (!ok) {
            EXPECT_EQ(dial.error().text(), "resolved addresses exceed the 4 KiB budget or are empty");
        }
    }
    // One unusable address refuses the whole list, even after a good one. The port is nonzero, so
    // the multicast address is the cause.
    auto multicast = start_dial({a, SocketAddress{*IpAddress::parse("239.1.2.3"), 5}}, s.client_identity,
                                std::nullopt, s.clock);
    ASSERT_FALSE(multicast.ok());
    EXPECT_EQ(multicast.error().text(), "unicast address and port required");
}

TEST(Dial, AttemptsAre250msApartAndTheLastTimeOutEndsTheDial) {
    Servers s(3);
    auto dial = start_dial(s.addresses(), s.client_identity, std::nullopt, s.clock).value();
    const auto start = s.clock.now_monotonic();
    std::vector<bool> heard;
    DialOutcome outcome = s.run(dial, heard);
    ASSERT_TRUE(std::holds_alternative<core::Error>(outcome));
    EXPECT_EQ(std::get<core::Error>(outcome).text(), "secure connection timed out");
    ASSERT_EQ(s.attempt_times.size(), 3u);
    // Exact equality works because 250 ms is a whole number of 10 ms steps: the attempts fall on
    // steps 0, 25 and 50.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.attempt_times[i] - start, i * 250ms);
    EXPECT_EQ(heard, (std::vector<bool>{true, true, true}));
    // The last attempt started at 500 ms and failed 5 s later.
    EXPECT_EQ(s.clock.now_monotonic() - start, 5500ms);
    // The outcome is handed out once; a later call reports DialPending and does not repeat the
    // error.
    EXPECT_TRUE(std::holds_alternative<DialPending>(dial_server(dial)));
}

TEST(Dial, IdentityRefusalEndsTheDialAtOnce) {
    Servers s(3);
    s.servers[1]->core.silent = false;
    s.servers[1]->core.use_cookie = false;
    // The servers use seed 2, so a pin made from seed 9 cannot match the one that answers.
    const auto pinned = build_noise(seed_of(9)).value()->identity_key();
    auto dial = start_dial(s.addresses(), s.client_identity, pinned, s.clock).value();
    std::vector<bool> heard;
    DialOutcome outcome = s.run(dial, heard);
    ASSERT_TRUE(std::holds_alternative<core::Error>(outcome));
    EXPECT_EQ(std::get<core::Error>(outcome).kind(), core::ErrorKind::PermissionDenied);
    EXPECT_TRUE(dial.finished());
    EXPECT_EQ(dial.queued(), 0u);
    EXPECT_TRUE(std::holds_alternative<DialPending>(dial_server(dial)));
}

TEST(Dial, FirstEstablishedAttemptWins) {
    // The answering server is the first address or the second.
    for (const std::size_t answering : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(answering);
        Servers s(2);
        s.servers[answering]->core.silent = false;
        auto dial = start_dial(s.addresses(), s.client_identity, s.server_identity->identity_key(), s.clock).value();
        std::vector<bool> heard;
        DialOutcome outcome = s.run(dial, heard);
        ASSERT_TRUE(std::holds_alternative<Dialled>(outcome));
        Dialled& won = std::get<Dialled>(outcome);
        EXPECT_EQ(won.address, s.servers[answering]->address());
        EXPECT_TRUE(won.socket.is_established());
        EXPECT_TRUE(dial.finished());
        EXPECT_TRUE(std::holds_alternative<DialPending>(dial_server(dial)));
    }
}

}  // namespace
