/*
 * Follows the requests that connect to coordinators and pass each finished connection to a
 * provider pool. Starting them checks the endpoints first and only then makes an identity and lets
 * the pool wait; polling afterwards moves connections into the pool and drops those that fail.
 * ProviderRequests wraps both steps behind one call that can be repeated for as long as the key
 * stays the same.
 */
#include <gtest/gtest.h>

#include "coordinator/requests.hpp"
#include "loopback.hpp"
#include "support/coordinator/fixtures.hpp"
#include "transport/address_text.hpp"

namespace tovek::coordinator {
namespace {

using test::key_hex;

// Counts what is drawn from the system's source.
struct CountingRandom final : crypto::RandomSource {
    // Counts calls, not bytes. The bytes still come from the system's source, so anything made
    // from them is as usable as in a real run.
    int fills = 0;
    core::Status<> fill(std::span<std::uint8_t> out) override {
        ++fills;
        return crypto::system_random().fill(out);
    }
};

// An exhausted pool answers Pending only while it waits for providers.
net::ProviderFetch::State fetch_state(net::ProviderPool& pool) {
    // A hash that no provider in these pools supplies, so the state reflects only whether the pool
    // is waiting.
    assets::ContentHash hash{};
    hash.fill(0x42);
    return pool.fetch(hash, 1024, std::nullopt, std::chrono::milliseconds(1)).state;
}

// Well formed but never answering: a request to it passes the checks at the start and then stays
// unfinished while the test polls.
Endpoint silent_coordinator() {
    return {transport::format_socket_address(test::closed_udp_port()), key_hex(0x71)};
}

TEST(CoordinatorRequests, EmptyOrInvalidSettingsMakeNothing) {
    os::ManualClock clock;
    CountingRandom random;
    // The pools read the test's clock: on the system clock a preempted
    // fetch would spend its 1 ms slice and answer Pending for that alone.
    const net::ContentServices services{.clock = &clock};
    {
        net::ProviderPool pool(services);
        auto requests = start_coordinator_requests({}, pool, clock, random);
        ASSERT_TRUE(requests.ok());
        EXPECT_TRUE(requests->empty());
        EXPECT_EQ(random.fills, 0);  // no identity was made
        EXPECT_EQ(fetch_state(pool), net::ProviderFetch::State::Unavailable);  // the pool does not wait
    }
    {
        net::ProviderPool pool(services);
        // Without a port the host means port 27778, so these are one address written twice. The
        // keys differ, but only the address counts.
        const std::vector<Endpoint> twice{{"host", key_hex(0x61)}, {"host:27778", key_hex(0x62)}};
        auto requests = start_coordinator_requests(twice, pool, clock, random);
        ASSERT_FALSE(requests.ok());
        EXPECT_EQ(requests.error().text(), "duplicate coordinator address");
        // The duplicate is found before any randomness is drawn and before the pool is told to
        // wait, so a refused start leaves the pool as it was.
        EXPECT_EQ(random.fills, 0);
        EXPECT_EQ(fetch_state(pool), net::ProviderFetch::State::Unavailable);
    }
    {
        net::ProviderPool pool(services);
        const std::vector<Endpoint> one{silent_coordinator()};
        auto requests = start_coordinator_requests(one, pool, clock, random);
        ASSERT_TRUE(requests.ok());
        EXPECT_EQ(requests->size(), 1u);
        // The clock is never advanced, so neither the 1 ms slice nor the 250 ms wait can run out,
        // and Pending can only come from the waiting itself.
        EXPECT_EQ(fetch_state(pool), net::ProviderFetch::State::Pending);  // waits 250 ms for providers
    }
}

TEST(CoordinatorRequests, AnEstablishedConnectionIsHandedOverAndTheRequestRemovedInOneCall) {
    test::TestCoordinator coordinator;
    os::ManualClock clock;
    net::ProviderPool pool;
    const std::vector<Endpoint> one{coordinator.endpoint()};  // a literal 127.0.0.1 address
    auto requests = start_coordinator_requests(one, pool, clock);
    ASSERT_TRUE(requests.ok());
    bool out_of_step = false;
    ASSERT_TRUE(test::run_until(coordinator, clock, [&] {
        poll_coordinator_requests(*requests, pool);
        // Looks between polls for the moment when the pool already has the provider and the list
        // still holds its request. With a single endpoint that would mean the handover and the
        // removal took two calls.
        out_of_step |= pool.provider_count() != 0 && !requests->empty();
        return pool.provider_count() == 1;
    }));
    EXPECT_FALSE(out_of_step);
    EXPECT_TRUE(requests->empty());
}

TEST(CoordinatorRequests, AWrongKeyGivesNoProviderAndTheOthersKeepTheirOrder) {
    test::TestCoordinator coordinator;
    os::ManualClock clock;
    net::ProviderPool pool;
    const Endpoint first = silent_coordinator();
    // The address answers, but not with the key expected of it, so this request fails while the
    // silent ones on either side stay pending.
    const Endpoint wrong_key{coordinator.address_text(), key_hex(0x61)};
    const Endpoint last = silent_coordinator();
    const std::vector<Endpoint> three{first, wrong_key, last};
    auto requests = start_coordinator_requests(three, pool, clock);
    ASSERT_TRUE(requests.ok());
    ASSERT_TRUE(test::run_until(coordinator, clock, [&] {
        poll_coordinator_requests(*requests, pool);
        return requests->size() == 2;
    }));
    EXPECT_EQ((*requests)[0].endpoint(), first);
    EXPECT_EQ((*requests)[1].endpoint(), last);
    EXPECT_EQ(pool.provider_count(), 0u);
}

TEST(CoordinatorRequests, TheIdleStepRebuildsOnlyWhenTheKeyChanges) {
    test::TestCoordinator coordinator;
    os::ManualClock clock;
    net::ProviderPool pool;
    ProviderRequests list(clock);
    const std::vector<Endpoint> one{coordinator.endpoint()};
    Bytes32 key{};
    key.fill(1);
    int steps = 0;
    ASSERT_TRUE(test::run_until(coordinator, clock, [&] {
        list.step(key, one, &pool);
        // The && counts only passes on which the provider is already there. The 51st of them ends
        // the loop, after the same key has come in 50 more times without a second connection being
        // made.
        return pool.provider_count() == 1 && ++steps > 50;  // the same key keeps coming
    }));
    EXPECT_EQ(coordinator.connected_clients(), 1u);
    EXPECT_EQ(list.pending(), 0u);

    key.fill(2);
    ASSERT_TRUE(test::run_until(coordinator, clock, [&] {
        list.step(key, one, &pool);
        // A new key builds new requests but does not withdraw the provider made under the old one,
        // so the pool and the coordinator both count two.
        return pool.provider_count() == 2;
    }));
    EXPECT_EQ(coordinator.connected_clients(), 2u);

    const std::vector<Endpoint> silent{silent_coordinator()};
    // A silent endpoint keeps its request pending, which makes it visible that the next step,
    // without a key, throws it away.
    key.fill(3);
    list.step(key, silent, &pool);
    EXPECT_EQ(list.pending(), 1u);
    list.step(std::nullopt, silent, &pool);  // the key went
    EXPECT_EQ(list.pending(), 0u);
    list.step(key, {}, nullptr);  // no provider to serve
    EXPECT_EQ(list.pending(), 0u);
}

}  // namespace
}  // namespace tovek::coordinator
