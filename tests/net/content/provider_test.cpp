// Provider downloads and the provider pool against test providers over real
// UDP on 127.0.0.1; an injected clock drives the 2 s, 10 s and 300 s rules.

#include <gtest/gtest.h>

#include <thread>

#include "net/content/content_support.hpp"
#include "net/content/provider_pool.hpp"
#include "net/content/provider_server.hpp"

namespace tovek::net::provider_test {
namespace {

using namespace std::chrono_literals;
using testing::object_bytes;
using State = ProviderFetch::State;

class ProviderTest : public ::testing::Test {
protected:
    ProviderTest() : ledger_(testing::memory_of(1ull << 36)) {
        services_.clock = &clock_;
        services_.ledger = &ledger_;
    }

    tovek::test::ProviderServer& provider(std::uint8_t seed) {
        servers_.push_back(std::make_unique<tovek::test::ProviderServer>(seed));
        return *servers_.back();
    }
    transport::TransportSocket connection_to(tovek::test::ProviderServer& server) {
        auto socket = server.connect(clock_);
        EXPECT_TRUE(socket.has_value());
        return std::move(*socket);
    }
    // Lets the providers answer; the clock moves by `tick` each round.
    void serve(std::chrono::nanoseconds tick) {
        std::this_thread::sleep_for(200us);
        for (auto& s : servers_) s->step(clock_.now_monotonic());
        std::this_thread::sleep_for(200us);
        clock_.advance(tick);
    }
    ProviderFetch fetch_until_settled(ProviderPool& pool, const std::vector<std::uint8_t>& object,
                                      std::optional<std::uint64_t> expected, std::chrono::nanoseconds tick,
                                      int rounds = 400) {
        ProviderFetch got;
        for (int i = 0; i < rounds; ++i) {
            got = pool.fetch(crypto::sha256(object), 1 << 20, expected, 5ms);
            if (got.state != State::Pending) return got;
            serve(tick);
        }
        return got;
    }
    // Steps one download until it is done or fails.
    core::Status<> run(ProviderDownload& download, std::chrono::nanoseconds tick, int rounds = 400) {
        for (int i = 0; i < rounds && !download.done(); ++i) {
            TOVEK_TRY_STATUS(download.step(5ms));
            serve(tick);
        }
        return core::ok_unit;
    }

    os::ManualClock clock_{os::MonotonicTime{} + 1000s};
    world::LoadingLedger ledger_;
    ContentServices services_;
    std::vector<std::unique_ptr<tovek::test::ProviderServer>> servers_;
};

TEST_F(ProviderTest, APoolFetchesVerifiedBytesAndKeepsTheConnection) {
    const auto first = object_bytes(5000, 3);
    const auto second = object_bytes(70'000, 4);
    auto& server = provider(2);
    server.objects[crypto::sha256(first)] = first;
    server.objects[crypto::sha256(second)] = second;
    server.drop_once = {1, 40};  // lost chunks are asked for again

    ProviderPool pool(services_);
    pool.add_provider(connection_to(server));
    ASSERT_EQ(pool.provider_count(), 1u);

    auto got = fetch_until_settled(pool, first, std::nullopt, 50ms);
    ASSERT_EQ(got.state, State::Ready);
    EXPECT_EQ(*got.bytes, first);
    // A settled request is not asked again.
    EXPECT_EQ(pool.fetch(crypto::sha256(first), 1 << 20, std::nullopt, 5ms).state, State::Unavailable);

    // The same connection serves the next request, a size known up front.
    got = fetch_until_settled(pool, second, second.size(), 300ms);
    ASSERT_EQ(got.state, State::Ready);
    EXPECT_EQ(*got.bytes, second);
    EXPECT_TRUE(server.drop_once.empty());
    EXPECT_EQ(pool.provider_objects(), 2u);
    EXPECT_EQ(pool.provider_bytes(), 75'000u);
}

TEST_F(ProviderTest, NotPublishedMovesToTheNextProviderAndKeepsTheConnection) {
    const auto object = object_bytes(3000);
    auto& lacking = provider(2);
    lacking.offer_zero = true;
    auto& holding = provider(3);
    holding.objects[crypto::sha256(object)] = object;

    ProviderPool pool(services_);
    pool.add_provider(connection_to(lacking));
    pool.add_provider(connection_to(holding));
    auto got = fetch_until_settled(pool, object, std::nullopt, 10ms);
    ASSERT_EQ(got.state, State::Ready);
    EXPECT_EQ(lacking.artifact_requests, 1);

    // The first provider's connection is still in the pool: it serves a
    // later request once it has the object.
    const auto later = object_bytes(100, 5);
    lacking.offer_zero = false;
    lacking.objects[crypto::sha256(later)] = later;
    got = fetch_until_settled(pool, later, std::nullopt, 10ms);
    ASSERT_EQ(got.state, State::Ready);
    EXPECT_EQ(*got.bytes, later);
    EXPECT_EQ(lacking.artifact_requests, 2);
}

TEST_F(ProviderTest, SilenceTimesOutAfterTwoSecondsAndThePoolGivesUp) {
    const auto object = object_bytes(3000);
    auto& quiet = provider(2);
    quiet.silent = true;
    ProviderPool pool(services_);
    pool.add_provider(connection_to(quiet));
    const os::MonotonicTime start = clock_.now_monotonic();
    auto got = fetch_until_settled(pool, object, std::nullopt, 100ms);
    EXPECT_EQ(got.state, State::Unavailable);
    // Pending through the 2 s request deadline, Unavailable right after it.
    EXPECT_GE(clock_.now_monotonic() - start, 2s);
    EXPECT_LE(clock_.now_monotonic() - start, 2100ms);
    // Asked again at the first step 250 ms or more after the last: at 100 ms
    // steps, at 0, 0.3, ..., 1.8 s.
    EXPECT_EQ(quiet.artifact_requests, 7);
}

TEST_F(ProviderTest, AProviderStillDeliveringOutlivesTheRequestDeadline) {
    const auto object = object_bytes(400 * 1024);  // 400 chunks, 13 windows
    auto& slow = provider(2);
    slow.objects[crypto::sha256(object)] = object;
    ProviderPool pool(services_);
    pool.add_provider(connection_to(slow));
    const os::MonotonicTime start = clock_.now_monotonic();
    auto got = fetch_until_settled(pool, object, std::nullopt, 400ms);
    ASSERT_EQ(got.state, State::Ready);
    EXPECT_GT(clock_.now_monotonic() - start, 2s);
    EXPECT_EQ(*got.bytes, object);

    // A gap of more than 2 s between chunks ends it.
    const auto stalled = object_bytes(10 * 1024, 8);
    slow.objects[crypto::sha256(stalled)] = stalled;
    slow.stop_chunks = true;
    got = fetch_until_settled(pool, stalled, std::nullopt, 100ms);
    EXPECT_EQ(got.state, State::Unavailable);
}

TEST_F(ProviderTest, NoProvidersIsUnavailableUnlessTheSessionWaitsForThem) {
    const auto object = object_bytes(10);
    ProviderPool pool(services_);
    EXPECT_EQ(pool.fetch(crypto::sha256(object), 100, std::nullopt, 5ms).state, State::Unavailable);

    ProviderPool waiting(services_);
    waiting.wait_for_providers();
    EXPECT_EQ(waiting.fetch(crypto::sha256(object), 100, std::nullopt, 0ns).state, State::Pending);
    clock_.advance(249ms);
    EXPECT_EQ(waiting.fetch(crypto::sha256(object), 100, std::nullopt, 0ns).state, State::Pending);
    clock_.advance(1ms);
    EXPECT_EQ(waiting.fetch(crypto::sha256(object), 100, std::nullopt, 0ns).state, State::Unavailable);
    // Another hash is a new request, settled the same way.
    EXPECT_EQ(waiting.fetch(crypto::sha256(object_bytes(11)), 100, std::nullopt, 0ns).state, State::Unavailable);
}

TEST_F(ProviderTest, MisbehavingOffersEndTheDownloadWithTheirText) {
    const auto object = object_bytes(3000);
    struct Case {
        const char* name;
        std::function<void(tovek::test::ProviderServer&)> knob;
        std::optional<std::uint64_t> expected_size;
        core::ErrorKind kind;
        std::string_view text;
    };
    const Case cases[] = {
        {"zero", [](auto& s) { s.offer_zero = true; }, std::nullopt, core::ErrorKind::NotFound, kNotPublished},
        {"hash", [](auto& s) { s.offered_hash = protocol::Hash{9}; }, std::nullopt, core::ErrorKind::Other,
         kProviderChangedHash},
        {"oversize", [](auto& s) { s.offered_length = 4097; }, std::nullopt, core::ErrorKind::Other,
         kProviderExceedsBudget},
        {"length", [](auto& s) { s.offered_length = 2999; }, std::uint64_t{3000}, core::ErrorKind::Other,
         kProviderChangedLength},
    };
    std::uint8_t seed = 10;
    for (const Case& c : cases) {
        auto& server = provider(seed++);
        server.objects[crypto::sha256(object)] = object;
        c.knob(server);
        auto download = ProviderDownload::create(server.address(), crypto::sha256(object), 4096,
                                                 connection_to(server), services_);
        ASSERT_TRUE(download.ok()) << c.name;
        if (c.expected_size) {
            download->set_receipt(
                ContentReceipt::create(crypto::sha256(object), *c.expected_size, nullptr, clock_.now_monotonic(),
                                       services_)
                    .value());
        }
        auto outcome = run(*download, 10ms);
        ASSERT_FALSE(outcome.ok()) << c.name;
        EXPECT_EQ(outcome.error().kind(), c.kind) << c.name;
        EXPECT_EQ(outcome.error().message(), c.text) << c.name;
    }
}

TEST_F(ProviderTest, OnlyTheProvidersOwnAddressIsHeard) {
    const auto object = object_bytes(3000);
    auto& server = provider(2);
    server.objects[crypto::sha256(object)] = object;
    server.foreign_sender = true;
    auto download =
        ProviderDownload::create(server.address(), crypto::sha256(object), 4096, connection_to(server), services_);
    ASSERT_TRUE(download.ok());
    auto outcome = run(*download, 1s);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message(), kProviderTimedOut);  // 10 s without an offer
    EXPECT_FALSE(download->offered());
    EXPECT_GE(server.artifact_requests, 10);

    // A budget outside 1..192 MiB, or a transport to another peer, is refused.
    auto& other = provider(3);
    EXPECT_EQ(ProviderDownload::create(other.address(), {}, 0, connection_to(other), services_).error().message(),
              kInvalidDownloadBudget);
    EXPECT_EQ(ProviderDownload::create(server.address(), {}, 10, connection_to(other), services_).error().kind(),
              core::ErrorKind::InvalidInput);
}


// A caller that names the expected size already holds the charge for the
// object's bytes (its own receipt waits for them): the provider's download
// charges only its flags, so a ledger with room for the object once still
// lets the provider deliver it.
TEST(ProviderCharge, TheObjectIsChargedOnce) {
    const auto object = object_bytes(100'000, 9);
    const std::uint64_t chunks = (object.size() + 1023) / 1024;
    const std::uint64_t once = object.size() + chunks;
    // Room for the caller's charge and half an object more.
    world::LoadingLedger ledger(testing::memory_of(2 * (once + object.size() / 2)));
    ASSERT_TRUE(ledger.refresh().ok());
    world::LoadingReservation callers(ledger);
    ASSERT_TRUE(callers.grow_to(once).ok());

    os::ManualClock clock{os::MonotonicTime{} + 1000s};
    ContentServices services;
    services.clock = &clock;
    services.ledger = &ledger;
    tovek::test::ProviderServer server(12);
    server.objects[crypto::sha256(object)] = object;
    ProviderPool pool(services);
    auto connection = server.connect(clock);
    ASSERT_TRUE(connection.has_value());
    pool.add_provider(std::move(*connection));

    ProviderFetch got;
    for (int i = 0; i < 400; ++i) {
        got = pool.fetch(crypto::sha256(object), object.size(), object.size(), 5ms);
        if (got.state != State::Pending) break;
        std::this_thread::sleep_for(200us);
        server.step(clock.now_monotonic());
        std::this_thread::sleep_for(200us);
        clock.advance(10ms);
    }
    ASSERT_EQ(got.state, State::Ready);
    EXPECT_EQ(*got.bytes, object);
    EXPECT_EQ(pool.provider_objects(), 1u);
    // Besides the caller's charge, the delivered bytes carry only their
    // flags'.
    EXPECT_EQ(ledger.state().reserved, once + chunks);
}

}  // namespace
}  // namespace tovek::net::provider_test
