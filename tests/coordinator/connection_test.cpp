/*
 * Takes a coordinator connection from host name to secured session and checks how each stage can
 * fail. The tests create a connection, then poll it repeatedly; lookup, handshake and decoding
 * errors all come back from that poll. Host lookups run on a worker thread, so tests that depend
 * on one wait in real time, while the lookup's time limit is measured on a manual clock. Where a
 * live coordinator is needed, test::run_until is given it together with a condition that polls the
 * client's end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <pthread.h>

#include "coordinator/connection.hpp"
#include "coordinator/wire.hpp"
#include "support/coordinator/fixtures.hpp"
#include "loopback.hpp"

namespace tovek::coordinator {
namespace {

using namespace std::chrono_literals;
using test::socket;

std::vector<transport::SocketAddress> sockets(std::initializer_list<std::string_view> texts) {
    std::vector<transport::SocketAddress> out;
    for (auto t : texts) out.push_back(socket(t));
    return out;
}

TEST(CoordinatorResolver, KeepsUsableAddressesIpv6First) {
    auto ordered = usable_coordinator_addresses(
        sockets({"192.0.2.1:27778", "[2001:db8::b]:27778", "192.0.2.3:27778", "[2001:db8::d]:27778"}));
    ASSERT_TRUE(ordered.ok());
    // Each family keeps the order in which its addresses were given: b before d, then .1 before
    // .3.
    EXPECT_EQ(*ordered, sockets({"[2001:db8::b]:27778", "[2001:db8::d]:27778", "192.0.2.1:27778", "192.0.2.3:27778"}));

    // Unspecified, multicast and port zero are three separate grounds for refusal. With nothing
    // usable the call fails instead of returning an empty list.
    auto none = usable_coordinator_addresses(sockets({"0.0.0.0:27778", "224.0.0.1:27778", "192.0.2.1:0"}));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), core::invalid_data("coordinator hostname has no usable address"));

    std::vector<transport::SocketAddress> many;
    // Splitting i at 100 over two octets keeps all 129 addresses valid and distinct: i = 128 gives
    // 10.1.1.28. They must be distinct, since repeats do not count towards the limit.
    for (int i = 0; i < 129; ++i) many.push_back(socket("10.1." + std::to_string(i / 100) + "." + std::to_string(i % 100) + ":27778"));
    auto too_many = usable_coordinator_addresses(many);
    ASSERT_FALSE(too_many.ok());
    EXPECT_EQ(too_many.error(), core::invalid_data("coordinator DNS results exceed 4 KiB"));
    // Dropping one leaves 128, the largest number accepted.
    many.pop_back();
    std::vector<transport::SocketAddress> twice = many;
    twice.insert(twice.end(), many.begin(), many.end());
    auto repeated = usable_coordinator_addresses(twice);
    ASSERT_TRUE(repeated.ok());
    // The list has 256 entries but 128 distinct addresses, so repeats have to go before the limit
    // is applied.
    EXPECT_EQ(repeated->size(), 128u);
}

// A lookup that counts its calls and answers when released.
struct HeldLookup {
    // lookup() copies the whole struct into the function it returns. Shared pointers let that
    // copy, running on the worker, use the same counter, lock and flag as the test.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::condition_variable> cv = std::make_shared<std::condition_variable>();
    std::shared_ptr<bool> released = std::make_shared<bool>(false);
    // Copied by value into the function, unlike the members above, so it must be set before
    // lookup() is called; a later change would not be seen.
    std::vector<transport::SocketAddress> answer;
    HostLookup lookup() const {
        return [*this](std::string_view, std::uint16_t) -> ResolvedAddresses {
            // Counted before the wait, so a test can tell that the worker is inside the lookup
            // while it is still held.
            ++*calls;
            std::unique_lock lock(*mutex);
            // The flag stays set after release(), so a lookup that starts later returns at once
            // and no wake-up can be missed.
            cv->wait(lock, [&] { return *released; });
            return answer;
        };
    }
    void release() {
        {
            std::lock_guard lock(*mutex);
            *released = true;
        }
        cv->notify_all();
    }
};

// The lookup worker carries a name the system can show whole (at most 15
// bytes); a longer one would leave it unnamed.
TEST(CoordinatorResolver, TheLookupWorkerIsNamedTovekDirectory) {
    // A promise cannot be copied, so the lookup function shares ownership of it and stays copyable
    // itself. This also keeps the promise alive for as long as the worker's function exists.
    auto name = std::make_shared<std::promise<std::string>>();
    CoordinatorResolver resolver([name](std::string_view, std::uint16_t) -> ResolvedAddresses {
        // Room for 15 bytes and the closing zero, which the expected name fills exactly.
        char own[16] = {};
        ::pthread_getname_np(::pthread_self(), own, sizeof own);
        // A promise takes one value, so a second lookup would throw here.
        name->set_value(own);
        return std::vector<transport::SocketAddress>{socket("192.0.2.1:27778")};
    });
    std::future<std::string> seen = name->get_future();
    os::ManualClock clock;
    auto connection = CoordinatorConnection::create({"named.example", test::key_hex(3)}, test::seeded_identity(9),
                                                    clock, crypto::system_random(), resolver);
    ASSERT_TRUE(connection.ok());
    // A single poll has to be enough to hand the request to the worker; nothing polls again while
    // the test waits.
    ASSERT_TRUE(poll_coordinator_connection(*connection).ok());
    // This wait is in real time because the manual clock does not drive the worker thread.
    ASSERT_EQ(seen.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(seen.get(), "tovek-directory");
}

TEST(CoordinatorConnection, LiteralAddressesNeverReachTheResolver) {
    test::TestCoordinator coordinator;
    HeldLookup held;
    // Released in advance, so that an unwanted lookup would finish and show up in the count below
    // instead of blocking.
    held.release();
    CoordinatorResolver resolver(held.lookup());
    os::ManualClock clock;
    auto connection = CoordinatorConnection::create(coordinator.endpoint(), test::seeded_identity(9), clock,
                                                    crypto::system_random(), resolver);
    ASSERT_TRUE(connection.ok()) << connection.error().text();
    EXPECT_TRUE(connection->send(msg::Subscribe{1}).ok());  // not connected: nothing sent
    ASSERT_TRUE(test::run_until(coordinator, clock, [&] {
        auto polled = poll_coordinator_connection(*connection);
        EXPECT_TRUE(polled.ok()) << polled.error().text();
        return connection->connected();
    }));
    EXPECT_EQ(connection->peer_address(), coordinator.address());
    EXPECT_EQ(resolver.lookups(), 0u);
    EXPECT_EQ(coordinator.count_of(17), 0u);  // the early send went nowhere

    ASSERT_TRUE(connection->send(msg::Subscribe{1}).ok());
    // This condition does not poll the connection, so the message has to leave within send()
    // itself.
    ASSERT_TRUE(test::run_until(coordinator, clock, [&] { return coordinator.count_of(17) == 1; }));
}

TEST(CoordinatorConnection, LookupTimesOutAfterFiveSeconds) {
    HeldLookup held;
    held.answer = {test::loopback_v4(1)};
    CoordinatorResolver resolver(held.lookup());
    os::ManualClock clock;
    auto first = CoordinatorConnection::create({"slow.example", test::key_hex(3)}, test::seeded_identity(9), clock,
                                               crypto::system_random(), resolver);
    ASSERT_TRUE(first.ok());
    auto second = CoordinatorConnection::create({"other.example", test::key_hex(3)}, test::seeded_identity(9), clock,
                                                crypto::system_random(), resolver);
    ASSERT_TRUE(second.ok());
    // Gives the worker real time to enter the lookup while the manual clock stands still, so none
    // of the five seconds is used up here. Repeated polls must not start a second lookup, which is
    // why the count is still 1 afterwards.
    for (int i = 0; i < 50 && held.calls->load() == 0; ++i) {
        EXPECT_TRUE(poll_coordinator_connection(*first).ok());
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(held.calls->load(), 1);
    // The first lookup holds the worker; the second request waits in the
    // one-slot channel, a third connection would keep its own request.
    EXPECT_TRUE(poll_coordinator_connection(*second).ok());
    // 4999 ms is still in time; one more makes 5000, so reaching the limit exactly already counts
    // as timed out.
    clock.advance(4999ms);
    EXPECT_TRUE(poll_coordinator_connection(*first).ok());
    clock.advance(1ms);
    auto timed_out = poll_coordinator_connection(*first);
    ASSERT_FALSE(timed_out.ok());
    EXPECT_EQ(timed_out.error(), core::Error(core::ErrorKind::TimedOut, "coordinator hostname lookup timed out"));
    // The timeout ends the connection's wait, not the lookup. Without this the worker would stay
    // blocked on the condition variable.
    held.release();
}

TEST(CoordinatorConnection, SystemLookupOfLocalhostReachesTheCoordinator) {
    test::TestCoordinator coordinator;
    const Endpoint endpoint{"localhost:" + std::to_string(coordinator.address().port), coordinator.key_hex()};
    auto connection = CoordinatorConnection::create(endpoint, test::seeded_identity(9));
    ASSERT_TRUE(connection.ok());
    ASSERT_TRUE(test::run_until(coordinator, os::system_clock(), [&] {
        auto polled = poll_coordinator_connection(*connection);
        EXPECT_TRUE(polled.ok()) << polled.error().text();
        // A failed poll ends the loop too, so an error is reported once and not again on every
        // further round.
        return !polled.ok() || connection->connected();
    }));
    EXPECT_EQ(connection->peer_address(), coordinator.address());
}

TEST(CoordinatorConnection, AnotherIdentityIsRefused) {
    test::TestCoordinator coordinator;
    os::ManualClock clock;
    // The address is right and the key is not, so the coordinator is reached and its identity
    // alone causes the refusal.
    const Endpoint wrong{coordinator.address_text(), test::key_hex(0x55)};
    auto connection = CoordinatorConnection::create(wrong, test::seeded_identity(9), clock);
    ASSERT_TRUE(connection.ok());
    std::optional<core::Error> error;
    ASSERT_TRUE(test::run_until(coordinator, clock, [&] {
        auto polled = poll_coordinator_connection(*connection);
        if (!polled.ok()) error = polled.error();
        return error.has_value();
    }));
    EXPECT_EQ(error->kind(), core::ErrorKind::PermissionDenied);
    // The message names the key that was received, not the one expected.
    EXPECT_EQ(error->message(),
              "server identity changed (received " + coordinator.key_hex() + "); connection refused");
}

TEST(CoordinatorConnection, FamilyFilterCanLeaveNothingToDial) {
    HeldLookup held;
    held.answer = {socket("192.0.2.1:27778")};
    held.release();
    CoordinatorResolver resolver(held.lookup());
    os::ManualClock clock;
    auto connection = CoordinatorConnection::create({"v4only.example", test::key_hex(3)}, test::seeded_identity(9),
                                                    clock, crypto::system_random(), resolver);
    ASSERT_TRUE(connection.ok());
    // The filter is set after create() but before the first poll, in time for the choice of
    // addresses.
    connection->family = AddressFamilyFilter::V6Only;
    std::optional<core::Error> error;
    // Up to 500 rounds of about a millisecond give the worker time to answer; the manual clock
    // never moves, so no timeout can interfere.
    for (int i = 0; i < 500 && !error; ++i) {
        auto polled = poll_coordinator_connection(*connection);
        if (!polled.ok()) error = polled.error();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(error.has_value());
    // The lookup succeeds with one IPv4 address and the filter then removes it. An empty list
    // gives the same error as one over the budget.
    EXPECT_EQ(error->message(), "resolved addresses exceed the 4 KiB budget or are empty");
}

// One bad datagram from the coordinator ends the conversation. (The
// transport itself carries no payload above 1153 bytes, so an over-long
// one cannot be sealed here; the decoder's size window is tested alone.)
TEST(CoordinatorConnection, AMalformedDatagramEndsTheConnection) {
    test::TestCoordinator coordinator;
    os::ManualClock clock;
    auto connection = CoordinatorConnection::create(coordinator.endpoint(), test::seeded_identity(9), clock);
    ASSERT_TRUE(connection.ok());
    ASSERT_TRUE(test::run_until(coordinator, clock, [&] {
        (void)poll_coordinator_connection(*connection);
        // Both ends must have finished the handshake before the coordinator can seal a datagram
        // for this client.
        return connection->connected() && coordinator.connected_clients() == 1;
    }));
    // Sealed correctly and well formed after its first four bytes, this passes the transport and
    // is refused by the decoder because of its prefix.
    const std::string_view wrong_magic = R"(TCD5{"op":"subscribe","nonce":7})";
    coordinator.send_sealed(std::vector<std::uint8_t>(wrong_magic.begin(), wrong_magic.end()));
    std::optional<core::Error> error;
    ASSERT_TRUE(test::run_until(coordinator, clock, [&] {
        auto polled = poll_coordinator_connection(*connection);
        if (!polled.ok()) error = polled.error();
        return error.has_value();
    }));
    EXPECT_EQ(*error, core::invalid_data("invalid coordinator wire version or size"));
}

}  // namespace
}  // namespace tovek::coordinator
