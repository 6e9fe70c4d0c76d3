// The hostname resolver over an injected lookup: the answer's fold (usable,
// distinct, at most 128), literal addresses, and the worker's one-request
// channel with answers to abandoned requests discarded.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "frontend/browser/hostname_resolver.hpp"
#include "transport/address_text.hpp"

namespace tovek::frontend {
namespace {

using namespace std::chrono_literals;

transport::SocketAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port) {
    return transport::SocketAddress{transport::IpAddress::v4(a, b, c, d), port};
}

// Folds success and failure into one string so a single comparison covers both: a failed reply
// gives its error message, a good one its addresses joined by single spaces in reply order.
std::string texts(const LookupReply& reply) {
    if (!reply.ok()) return reply.error().message();
    std::string out;
    for (const auto& a : *reply) out += (out.empty() ? "" : " ") + transport::format_socket_address(a);
    return out;
}

TEST(HostnameResolver, AnswersHoldUsableDistinctAddressesUpTo128) {
    // Every host name answers with the addresses listed under it.
    std::map<std::string, std::vector<transport::SocketAddress>> zone;
    // Each of these addresses is unusable for its own reason: unspecified here, then broadcast,
    // multicast and port 0 under odd.test.
    zone["zero.test"] = {v4(0, 0, 0, 0, 27777)};
    zone["odd.test"] = {v4(255, 255, 255, 255, 27777), v4(239, 1, 2, 3, 27777), v4(192, 0, 2, 1, 0)};
    zone["a.test"] = {v4(192, 0, 2, 1, 27777), v4(192, 0, 2, 2, 27777)};
    zone["b.test"] = {v4(192, 0, 2, 2, 27777), v4(192, 0, 2, 3, 27777)};
    for (int i = 0; i < 129; ++i) zone["many.test"].push_back(v4(10, 0, static_cast<std::uint8_t>(i / 100), static_cast<std::uint8_t>(i % 100 + 1), 27777));
    const AddressLookup lookup = [&zone](std::string_view host, std::uint16_t port) -> LookupReply {
        auto it = zone.find(std::string(host));
        if (it == zone.end()) return core::fail(core::other_error("no such host"));
        std::vector<transport::SocketAddress> out = it->second;
        for (auto& a : out) a.port = a.port == 0 ? 0 : port;
        return out;
    };
    const auto fold = [&](std::vector<std::string> names) { return texts(collect_usable_addresses(names, lookup)); };
    EXPECT_EQ(fold({"zero.test:27777"}), "hostname has no usable IP address");
    EXPECT_EQ(fold({"odd.test:27777"}), "hostname has no usable IP address");
    EXPECT_EQ(fold({"a.test"}), "hostname has no usable IP address");  // no port
    EXPECT_EQ(fold({"nowhere.test:1", "a.test:27777", "b.test:27777"}),
              "192.0.2.1:27777 192.0.2.2:27777 192.0.2.3:27777");
    EXPECT_EQ(fold({"a.test:5", "a.test:5"}), "192.0.2.1:5 192.0.2.2:5");
    // Going over the limit fails the whole answer; it is not cut down to the first 128.
    EXPECT_EQ(fold({"many.test:27777"}), "DNS results exceed 4 KiB");
    // The lookup holds the zone by reference, so it sees the shortened list of exactly 128.
    zone["many.test"].pop_back();
    const auto all = collect_usable_addresses(std::vector<std::string>{"many.test:27777"}, lookup);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->size(), 128u);

    const std::vector<std::string> mixed = {"host.test:27777", "192.0.2.7:27777", "[2001:db8::1]:9", "1.2.3.4"};
    const auto literal = parse_socket_addresses(mixed);
    ASSERT_EQ(literal.size(), 2u);
    EXPECT_EQ(transport::format_socket_address(literal[0]), "192.0.2.7:27777");
    EXPECT_EQ(transport::format_socket_address(literal[1]), "[2001:db8::1]:9");
}

// A lookup held until the test opens its gate.
struct Gate {
    // Guards both fields below, which the test thread and the resolver's worker share.
    std::mutex mutex;
    // Signals in both directions: the lookup announces that it was entered, the test that the gate
    // is open.
    std::condition_variable cv;
    bool open = false;
    int entered = 0;
};

TEST(HostnameResolver, OneRequestWaitsWhileTheWorkerIsBusyAndAbandonedAnswersAreLost) {
    // Shared with the lookup closure, so the gate lives as long as either side can still use it.
    auto gate = std::make_shared<Gate>();
    HostnameResolver resolver([gate](std::string_view host, std::uint16_t port) -> LookupReply {
        std::unique_lock lock(gate->mutex);
        ++gate->entered;
        gate->cv.notify_all();
        // Nothing closes the gate again, so once it is open later lookups pass straight through.
        gate->cv.wait(lock, [&] { return gate->open; });
        const std::uint8_t last = host == "first.test" ? 1 : host == "second.test" ? 2 : 3;
        return std::vector<transport::SocketAddress>{v4(192, 0, 2, last, port)};
    });
    // Before start() a request is refused with the same message as when the channel is full.
    EXPECT_EQ(resolver.request(1, {"first.test:1"}).error().message(), "hostname resolver is busy; try again shortly");
    ASSERT_TRUE(resolver.start().ok());
    ASSERT_TRUE(resolver.request(1, {"first.test:1"}).ok());
    {
        std::unique_lock lock(gate->mutex);
        // Without this wait the second request could find the first still in the channel and be
        // refused.
        gate->cv.wait(lock, [&] { return gate->entered == 1; });  // the worker is stuck in the first
    }
    ASSERT_TRUE(resolver.request(2, {"second.test:2"}).ok());  // waits in the channel
    auto busy = resolver.request(3, {"third.test:3"});
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().message(), "hostname resolver is busy; try again shortly");
    // Must return at once with nothing: this same thread opens the gate further down.
    EXPECT_FALSE(resolver.poll().has_value());
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->cv.notify_all();
    }
    std::optional<std::pair<std::uint64_t, LookupReply>> answer;
    // Bounded, so an answer that never comes fails the test after some two seconds instead of
    // hanging it.
    for (int i = 0; i < 2000 && !answer; ++i) {
        answer = resolver.poll();
        if (!answer) std::this_thread::sleep_for(1ms);
    }
    // The answer to the first request was given up when the second was accepted.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->first, 2u);
    EXPECT_EQ(texts(answer->second), "192.0.2.2:2");
    // The refused third request left nothing pending either.
    EXPECT_FALSE(resolver.awaiting());
}

}  // namespace
}  // namespace tovek::frontend
