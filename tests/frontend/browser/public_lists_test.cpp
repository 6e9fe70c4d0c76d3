// The public lists across a change of the coordinators setting: a slot kept
// for the same coordinator keeps its directory, trimmed to half of the new
// share, the greatest keys going first, and subscribes again within it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/browser/public_lists.hpp"
#include "transport/address_text.hpp"

namespace tovek::frontend {
namespace {

using namespace std::chrono_literals;

// A subscription that holds its whole directory ready at once.
class ReadyDirectory final : public DirectorySubscription {
public:
    ReadyDirectory(Directory listings, const os::Clock& clock) : listings_(std::move(listings)), clock_(clock) {}
    core::Result<bool> poll(Directory& directory) override {
        const bool changed = directory != listings_;
        directory = listings_;
        at_ = clock_.now_monotonic();
        return changed;
    }
    bool ready() const override { return true; }
    os::MonotonicTime progress_at() const override { return at_; }

private:
    Directory listings_;
    const os::Clock& clock_;
    os::MonotonicTime at_{};
};

std::string key_text(int n) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02d", n);
    return std::string(62, 'a') + digits;
}

// A listing whose entry costs `charge` bytes: 336, the 64-digit key twice,
// then its name (no map, no further address).
Listing listing_costing(int n, std::size_t charge) {
    Listing l;
    l.address = *transport::parse_socket_address("192.0.2." + std::to_string(n + 1) + ":27777");
    l.key = key_text(n);
    l.instance.fill(1);
    l.name = std::string(charge - 336 - 128, 'n');
    l.capacity = 8;
    return l;
}

TEST(PublicLists, AKeptDirectoryIsTrimmedToHalfTheNewShareGreatestKeysFirst) {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(1000)}};
    // Thirty listings: with two coordinators half a share is 262,144 bytes,
    // exactly what the first twenty-six cost (25 x 10,000 + 12,144).
    Directory full;
    for (int n = 0; n < 30; ++n) full[key_text(n)] = listing_costing(n, n == 25 ? 12'144 : 10'000);
    std::vector<std::pair<std::string, std::uint64_t>> subscribed;  // coordinator, budget
    PublicLists lists(
        [&](const settings::Endpoint& endpoint,
            std::uint64_t budget) -> core::Result<std::unique_ptr<DirectorySubscription>> {
            subscribed.emplace_back(endpoint.address, budget);
            return std::unique_ptr<DirectorySubscription>(
                std::make_unique<ReadyDirectory>(endpoint.address == "b" ? full : Directory{}, clock));
        },
        clock, {});
    const settings::Endpoint a{"a", ""}, b{"b", ""}, c{"c", ""};
    ASSERT_TRUE(lists.apply_coordinators({b}, {}));
    lists.enabled = true;
    lists.poll({});
    ASSERT_EQ(lists.slots().size(), 1u);
    ASSERT_EQ(lists.slots()[0].directory.size(), 30u);  // within one coordinator's half share
    ASSERT_EQ(lists.index().size(), 30u);

    // [b] -> [b, c]: b keeps its slot and its directory, now within 262,144.
    std::vector<std::string> vanished;
    ASSERT_TRUE(lists.apply_coordinators({b, c}, [&](const std::string& address) { vanished.push_back(address); }));
    ASSERT_EQ(lists.slots().size(), 2u);
    EXPECT_EQ(lists.slots()[0].endpoint, b);
    EXPECT_EQ(lists.slots()[0].subscription, nullptr);
    const Directory& kept = lists.slots()[0].directory;
    ASSERT_EQ(kept.size(), 26u);
    EXPECT_EQ(kept.rbegin()->first, key_text(25));
    EXPECT_EQ(lists.index().size(), 26u);
    EXPECT_EQ(vanished, (std::vector<std::string>{"192.0.2.27:27777", "192.0.2.28:27777", "192.0.2.29:27777",
                                                  "192.0.2.30:27777"}));
    // A running subscription keeps the budget it started with, so b's is
    // started again within the new share, as c's is (one start per step).
    lists.poll({});
    lists.poll({});
    using Start = std::pair<std::string, std::uint64_t>;
    ASSERT_EQ(subscribed.size(), 3u);
    EXPECT_EQ(subscribed[0], (Start{"b", 524'288}));
    std::sort(subscribed.begin() + 1, subscribed.end());
    EXPECT_EQ(subscribed[1], (Start{"b", 262'144}));
    EXPECT_EQ(subscribed[2], (Start{"c", 262'144}));

    // [b, c] -> [a, b, c]: 174,762 bytes, seventeen listings of 10,000.
    ASSERT_TRUE(lists.apply_coordinators({a, b, c}, {}));
    EXPECT_EQ(lists.slots()[1].endpoint, b);
    EXPECT_EQ(lists.slots()[1].directory.size(), 17u);
    EXPECT_EQ(lists.slots()[1].directory.rbegin()->first, key_text(16));
    // An unchanged setting changes nothing.
    EXPECT_FALSE(lists.apply_coordinators({a, b, c}, {}));
    EXPECT_EQ(lists.slots()[1].directory.size(), 17u);
}

// A subscription that has not delivered its first list yet until told.
class SlowDirectory final : public DirectorySubscription {
public:
    explicit SlowDirectory(const bool& delivered) : delivered_(delivered) {}
    core::Result<bool> poll(Directory&) override { return false; }
    bool ready() const override { return delivered_; }
    os::MonotonicTime progress_at() const override { return {}; }

private:
    const bool& delivered_;
};

// Only a running subscription without its first list is waited for: a
// coordinator that could not be reached leaves nothing to wait for, so
// REFRESH and the empty list do not say "checking" forever.
TEST(PublicLists, OnlyARunningSubscriptionWaitsForItsFirstList) {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(1000)}};
    bool delivered = false;
    PublicLists lists(
        [&](const settings::Endpoint& endpoint, std::uint64_t) -> core::Result<std::unique_ptr<DirectorySubscription>> {
            if (endpoint.address == "down") return core::fail(core::other_error("directory subscription timed out"));
            return std::unique_ptr<DirectorySubscription>(std::make_unique<SlowDirectory>(delivered));
        },
        clock, {});
    ASSERT_TRUE(lists.apply_coordinators({{"down", ""}}, {}));
    lists.enabled = true;
    EXPECT_FALSE(lists.waiting_for_first_list());  // nothing started yet
    lists.poll({});
    ASSERT_TRUE(lists.slots()[0].failure.has_value());
    EXPECT_FALSE(lists.waiting_for_first_list());

    ASSERT_TRUE(lists.apply_coordinators({{"down", ""}, {"up", ""}}, {}));
    lists.poll({});
    lists.poll({});
    ASSERT_NE(lists.slots()[1].subscription, nullptr);
    EXPECT_TRUE(lists.waiting_for_first_list());
    delivered = true;
    EXPECT_FALSE(lists.waiting_for_first_list());
    // A restart drops the subscriptions: nothing runs, nothing is waited for.
    delivered = false;
    lists.restart();
    EXPECT_FALSE(lists.waiting_for_first_list());
}

// A subscription that delivers its directory in its first poll and then
// falls silent.
class OnceDirectory final : public DirectorySubscription {
public:
    OnceDirectory(Directory listings, const os::Clock& clock) : listings_(std::move(listings)), clock_(clock) {}
    core::Result<bool> poll(Directory& directory) override {
        if (delivered_) return false;
        delivered_ = true;
        directory = listings_;
        at_ = clock_.now_monotonic();
        return true;
    }
    bool ready() const override { return delivered_; }
    os::MonotonicTime progress_at() const override { return at_; }

private:
    Directory listings_;
    const os::Clock& clock_;
    bool delivered_ = false;
    os::MonotonicTime at_{};
};

// A coordinator's directory counts until 15 s after the last frame its
// subscription applied, and no longer at that instant: in the public-list
// step and in the merge of a settings change alike.
TEST(PublicLists, ADirectoryCountsUntilFifteenSecondsAfterItsLastFrame) {
    for (const bool settings_change : {false, true}) {
        os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(1000)}};
        Directory one;
        one[key_text(1)] = listing_costing(1, 1000);
        PublicLists lists(
            [&](const settings::Endpoint& endpoint, std::uint64_t) -> core::Result<std::unique_ptr<DirectorySubscription>> {
                return std::unique_ptr<DirectorySubscription>(
                    std::make_unique<OnceDirectory>(endpoint.address == "a" ? one : Directory{}, clock));
            },
            clock, {});
        ASSERT_TRUE(lists.apply_coordinators({{"a", ""}}, {}));
        lists.enabled = true;
        ASSERT_TRUE(lists.poll({}));
        ASSERT_EQ(lists.index().size(), 1u);
        clock.advance(15s - std::chrono::nanoseconds(1));
        EXPECT_FALSE(lists.poll({}));
        EXPECT_EQ(lists.index().size(), 1u);
        clock.advance(std::chrono::nanoseconds(1));
        std::vector<std::string> vanished;
        const auto note = [&](const std::string& address) { vanished.push_back(address); };
        if (settings_change) {
            ASSERT_TRUE(lists.apply_coordinators({{"a", ""}, {"b", ""}}, note));
        } else {
            EXPECT_TRUE(lists.poll(note));
        }
        EXPECT_TRUE(lists.index().empty()) << (settings_change ? "settings change" : "public-list step");
        EXPECT_EQ(vanished, std::vector<std::string>{"192.0.2.2:27777"});
    }
}

Listing listed(const std::string& key, std::uint8_t instance, const std::string& address,
              std::vector<std::string> more = {}) {
    Listing l;
    l.address = *transport::parse_socket_address(address);
    for (const std::string& a : more) l.addresses.push_back(*transport::parse_socket_address(a));
    l.key = key;
    l.instance.fill(instance);
    l.name = "from " + address;
    return l;
}

// Coordinators listing one server are merged into one entry: the first
// coordinator's record, with the addresses every coordinator gives for the
// same instance, in order of first appearance; another instance of that
// server is left out. A coordinator that cannot be reached is counted in
// the notice, the others stay listed, and it is tried again after 30 s.
TEST(PublicLists, CoordinatorsListingOneServerAreMergedAndAnUnreachableOneIsRetriedAfterThirtySeconds) {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(1000)}};
    const std::string k1 = key_text(1), k2 = key_text(2);
    std::map<std::string, Directory> directories;
    directories["a"] = {{k1, listed(k1, 1, "192.0.2.1:27777")}, {k2, listed(k2, 1, "192.0.2.2:27777")}};
    directories["b"] = {{k1, listed(k1, 1, "198.51.100.1:27777", {"192.0.2.1:27777", "198.51.100.9:27777"})},
                        {k2, listed(k2, 2, "198.51.100.2:27777")}};
    std::vector<std::string> started;
    PublicLists lists(
        [&](const settings::Endpoint& endpoint, std::uint64_t) -> core::Result<std::unique_ptr<DirectorySubscription>> {
            started.push_back(endpoint.address);
            if (endpoint.address == "down") return core::fail(core::other_error("directory subscription timed out"));
            return std::unique_ptr<DirectorySubscription>(
                std::make_unique<ReadyDirectory>(directories[endpoint.address], clock));
        },
        clock, {});
    ASSERT_TRUE(lists.apply_coordinators({{"a", ""}, {"down", ""}, {"b", ""}}, {}));
    lists.enabled = true;
    for (int step = 0; step < 3; ++step) lists.poll({});  // one start per step
    ASSERT_EQ(started, (std::vector<std::string>{"a", "down", "b"}));

    const auto parse = [](const char* a) { return *transport::parse_socket_address(a); };
    ASSERT_EQ(lists.index().size(), 2u);
    const Listing& one = lists.index().at("192.0.2.1:27777");
    EXPECT_EQ(one.name, "from 192.0.2.1:27777");
    EXPECT_EQ(one.addresses, (std::vector<transport::SocketAddress>{parse("192.0.2.1:27777"), parse("198.51.100.1:27777"),
                                                                    parse("198.51.100.9:27777")}));
    const Listing& two = lists.index().at("192.0.2.2:27777");
    EXPECT_EQ(two.addresses, std::vector<transport::SocketAddress>{parse("192.0.2.2:27777")});
    EXPECT_EQ(lists.notice(),
              std::optional<std::string>("Public list: 1/3 coordinators unavailable. Direct join and LAN remain available."));

    clock.advance(30s - std::chrono::nanoseconds(1));
    for (int step = 0; step < 3; ++step) lists.poll({});
    EXPECT_EQ(started.size(), 3u);
    clock.advance(std::chrono::nanoseconds(1));
    lists.poll({});
    EXPECT_EQ(started.size(), 4u);
    EXPECT_EQ(started.back(), "down");
}

}  // namespace
}  // namespace tovek::frontend
