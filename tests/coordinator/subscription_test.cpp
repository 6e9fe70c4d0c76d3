/*
 * Tests the server directory at two levels: how one frame changes a map and its memory charge, and
 * how a live subscription receives, acknowledges and gives up on a stream of frames. The
 * DirectoryApply tests call the functions directly and need no network. The loopback tests go
 * through Subscribed, which steps the test coordinator, polls the subscription and gathers
 * reported changes and the first error. Its clock moves only when a test advances it, so deadlines
 * are met to the nanosecond. In the message counts 17 is Subscribe and 18 is Unsubscribe.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "coordinator/subscription.hpp"
#include "coordinator/wire.hpp"
#include "support/coordinator/fixtures.hpp"
#include "loopback.hpp"

namespace tovek::coordinator {
namespace {

using namespace std::chrono_literals;
using test::key_hex;
using test::socket;
using test::valid_listing;

// Distinct 64-character keys; the budget walk does not look inside them.
std::string plain_key(int n) {
    // 64 digits and the terminator that snprintf adds. Zero padding keeps the length fixed: 7
    // becomes 63 zeros and a 7.
    char text[65];
    std::snprintf(text, sizeof text, "%064d", n);
    return text;
}

// Builds a listing whose charge follows from the arguments: 336 + 2 x 64 for the key + name + map
// + 32 for each address. The addresses are all equal, since they are charged by number.
Listing sized(int n, std::size_t name, std::size_t map, std::size_t addresses) {
    Listing l;
    l.key = plain_key(n);
    l.name.assign(name, 'n');
    l.map.assign(map, 'm');
    l.addresses.assign(addresses, socket("192.0.2.1:1"));
    return l;
}

TEST(DirectoryApply, EntryChargeAndBudgetEdge) {
    Listing alpha = valid_listing();
    alpha.addresses = {socket("198.51.100.7:27777")};
    EXPECT_EQ(entry_charge(alpha), 507u);  // 336 + 2 x 64 + "Alpha" + "Harbor" + 32
    EXPECT_EQ(directory_budget(1), 524288u);
    EXPECT_EQ(directory_budget(2), 262144u);
    // With a divisor this large nothing is left for each subscription, and the answer is a budget
    // of 0, not an error.
    EXPECT_EQ(directory_budget(1'048'577), 0u);

    // 727 entries of 336 + 128 + 128 + 128 = 720 and one of 848 (four
    // addresses): 524,288 bytes exactly.
    DirectoryFrame frame;
    for (int i = 0; i < 727; ++i) frame.entries.push_back(sized(i, 128, 128, 0));
    frame.entries.push_back(sized(727, 128, 128, 4));
    DirectoryMap map;
    // A total equal to the budget is accepted: 727 x 720 = 523,440, and 848 more make 524,288.
    auto fits = apply_directory_changes(map, frame, 524288);
    ASSERT_TRUE(fits.ok()) << fits.error().text();
    EXPECT_TRUE(*fits);
    EXPECT_EQ(map.size(), 728u);

    DirectoryMap small{{alpha.key, alpha}};
    frame.entries.back().name.push_back('n');
    // The frame has grown by one byte to 524,289, and the 507 of the entry already in the map
    // count as well. That makes 524,796 against a budget of 524,795, so it fails by a single byte.
    auto over = apply_directory_changes(small, frame, 524288 + 507);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), core::invalid_data("directory subscription exceeds its memory budget"));
    // All or nothing: none of the 728 entries was added before the refusal.
    EXPECT_EQ(small, (DirectoryMap{{alpha.key, alpha}}));
}

TEST(DirectoryApply, ChangesAndRefusals) {
    const Listing a = valid_listing(1), b = valid_listing(2);
    DirectoryMap map{{a.key, a}, {b.key, b}};
    // Compared after the three refusals below, to show that none of them changed the map in part.
    const DirectoryMap before = map;

    auto dup_removal = apply_directory_changes(map, {false, false, {}, {a.key, a.key}}, 1 << 20);
    ASSERT_FALSE(dup_removal.ok());
    EXPECT_EQ(dup_removal.error(), core::invalid_data("duplicate directory removal"));
    // A key both listed and removed in one frame is refused, so the result never depends on which
    // of the two is applied first.
    auto both = apply_directory_changes(map, {false, false, {a}, {a.key}}, 1 << 20);
    ASSERT_FALSE(both.ok());
    EXPECT_EQ(both.error(), core::invalid_data("duplicate directory change"));
    // Naming a key twice is refused even when the two copies are identical.
    auto twice = apply_directory_changes(map, {false, false, {b, b}, {}}, 1 << 20);
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error(), core::invalid_data("duplicate directory change"));
    EXPECT_EQ(map, before);

    // These calls succeed, and the value inside tells whether the map changed. Sending an entry it
    // already has, or removing a key it lacks, is no error and reports false.
    EXPECT_FALSE(*apply_directory_changes(map, {false, false, {a}, {}}, 1 << 20));           // identical copy
    EXPECT_FALSE(*apply_directory_changes(map, {false, false, {}, {key_hex(9)}}, 1 << 20));  // absent key
    Listing busier = a;
    busier.players = 4;
    EXPECT_TRUE(*apply_directory_changes(map, {false, false, {busier}, {}}, 1 << 20));
    EXPECT_EQ(map.at(a.key).players, 4);
    EXPECT_TRUE(*apply_directory_changes(map, {false, false, {}, {b.key}}, 1 << 20));
    EXPECT_EQ(map.size(), 1u);
}

// The charge kept as frames come equals a walk over the entries, frame by
// frame, and a refused frame leaves it as it was.
TEST(DirectoryApply, RunningChargeFollowsEveryFrame) {
    // Adds the charges up from nothing, as an independent check on the total that the map keeps as
    // it goes.
    const auto walk = [](const DirectoryMap& map) {
        std::uint64_t total = 0;
        for (const auto& [key, listing] : map) total += entry_charge(listing);
        return total;
    };
    std::vector<Listing> three;
    for (std::uint8_t i = 1; i <= 3; ++i) {
        three.push_back(valid_listing(i));
        three.back().addresses = {socket("198.51.100.7:27777")};  // 507 bytes each
    }
    DirectoryMap map;
    ASSERT_TRUE(apply_directory_changes(map, {true, true, three, {}}, 1 << 20).ok());
    EXPECT_EQ(map.charge(), 3u * 507u);
    Listing renamed = three[0];
    renamed.name += "-Two";  // four bytes more
    // One frame with both kinds of change: the rename adds 4 bytes and the removal takes 507, so
    // 1,521 becomes 1,018.
    ASSERT_TRUE(apply_directory_changes(map, {false, false, {renamed}, {three[1].key}}, 1 << 20).ok());
    EXPECT_EQ(map.charge(), 2u * 507u + 4u);
    EXPECT_EQ(map.charge(), walk(map));
    Listing fourth = valid_listing(4);  // no extra address: 475 bytes
    // The map holds 1,018 and the new entry needs 475, together 1,493. This budget is 1,492 and
    // refuses it; the one below is exactly 1,493 and accepts it.
    auto refused = apply_directory_changes(map, {false, false, {fourth}, {}}, 2 * 507 + 4 + 474);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(map.charge(), 2u * 507u + 4u);
    ASSERT_TRUE(apply_directory_changes(map, {false, false, {fourth}, {}}, 2 * 507 + 4 + 475).ok());
    EXPECT_EQ(map.charge(), walk(map));
    // With its first flag set the frame replaces the whole map, so the charge starts again from
    // zero and ends at the one entry's 507 instead of growing.
    ASSERT_TRUE(apply_directory_changes(map, {true, true, {three[2]}, {}}, 1 << 20).ok());
    EXPECT_EQ(map.charge(), 507u);
}

TEST(DirectoryApply, PrivateEndpoints) {
    Listing l = valid_listing(1, "203.0.113.5:27777");
    EXPECT_FALSE(has_private_endpoint({l}));
    l.addresses = {socket("100.64.0.1:27777")};
    EXPECT_FALSE(has_private_endpoint({l}));
    l.addresses.push_back(socket("[::ffff:172.16.0.1]:27777"));
    EXPECT_TRUE(has_private_endpoint({l}));
    EXPECT_TRUE(has_private_endpoint({valid_listing(2, "10.0.0.5:27777")}));
}

// The order of the members matters: they are destroyed from last to first, so the subscription
// ends while the clock it was given and the coordinator still exist.
struct Subscribed {
    test::TestCoordinator coordinator;
    os::ManualClock clock;
    std::optional<DirectorySubscription> subscription;
    DirectoryMap directory;
    // One entry for each poll that reported a change. Polls without one add nothing, so the size
    // is the number of changes the caller was told about.
    std::vector<bool> results;
    std::optional<core::Error> error;

    void start() {
        auto started = DirectorySubscription::start(coordinator.endpoint(), directory_budget(1), clock);
        ASSERT_TRUE(started.ok()) << started.error().text();
        subscription.emplace(std::move(*started));
    }
    // Polls until the coordinator has seen `acks` directory_ack messages
    // (or an error ends the subscription).
    bool poll_until(const std::function<bool()>& done) {
        return test::run_until(coordinator, clock, [&] {
            // After the first error the subscription is not polled again, and every later call
            // returns true on its first pass whatever `done` says. A true result therefore does
            // not prove the condition, and callers check `error` as well.
            if (!error) {
                auto polled = poll_directory_subscription(*subscription, directory);
                if (polled.ok()) {
                    if (*polled) results.push_back(true);
                } else {
                    error = polled.error();
                }
            }
            return error.has_value() || done();
        });
    }
    // Sequence numbers in the order the acknowledgements arrived, repeats included, so a test can
    // see how a repeated frame was answered.
    std::vector<std::uint64_t> acked() const {
        std::vector<std::uint64_t> out;
        for (const auto& r : coordinator.received()) {
            if (const auto* ack = std::get_if<msg::DirectoryAck>(&r.message)) out.push_back(ack->sequence);
        }
        return out;
    }
};

TEST(DirectorySubscriptionLoopback, SnapshotThenChangesThenUnsubscribe) {
    Subscribed s;
    for (std::uint8_t i = 1; i <= 3; ++i) s.coordinator.listings[key_hex(i)] = valid_listing(i);
    s.start();
    ASSERT_TRUE(s.poll_until([&] { return s.subscription->ready(); }));
    ASSERT_FALSE(s.error) << s.error->text();
    EXPECT_EQ(s.directory.size(), 3u);
    // The snapshot is spread over several frames, but the caller is told of a change once, when it
    // is complete.
    EXPECT_EQ(s.results.size(), 1u);
    // Reset, then two listings per frame: frames 1 to 3.
    ASSERT_TRUE(s.poll_until([&] { return s.acked().size() >= 3; }));
    EXPECT_EQ(s.acked(), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_GE(s.coordinator.count_of(17), 1u);

    Listing changed = valid_listing(2);
    changed.players = 9;
    s.coordinator.upsert(changed);
    ASSERT_TRUE(s.poll_until([&] { return s.results.size() == 2; }));
    EXPECT_EQ(s.directory.at(changed.key).players, 9);
    s.coordinator.remove(key_hex(1));
    ASSERT_TRUE(s.poll_until([&] { return s.results.size() == 3; }));
    EXPECT_EQ(s.directory.count(key_hex(1)), 0u);
    ASSERT_FALSE(s.error) << s.error->text();

    // Ending the object is what sends the unsubscribe. From here on only the coordinator has to be
    // stepped, to let it read the message.
    s.subscription.reset();
    ASSERT_TRUE(test::run_until(s.coordinator, s.clock, [&] { return s.coordinator.count_of(18) == 1; }));
    // The unsubscribe has to carry the nonce of the subscribe it ends. The search returns the
    // first Subscribe received; if there were none, the default Message would make std::get throw
    // and the test fail.
    EXPECT_EQ(std::get<msg::Unsubscribe>(s.coordinator.received().back().message).nonce,
              std::get<msg::Subscribe>([&] {
                  for (const auto& r : s.coordinator.received()) {
                      if (r.message.index() == 17) return r.message;
                  }
                  return Message{};
              }()).nonce);
}

// A live subscription handed on keeps going in its new place; the place it
// left says nothing, and only the end of the new one unsubscribes.
TEST(DirectorySubscriptionLoopback, AMovedLiveSubscriptionUnsubscribesOnceFromItsNewPlace) {
    Subscribed s;
    s.coordinator.listings[key_hex(1)] = valid_listing(1);
    s.start();
    ASSERT_TRUE(s.poll_until([&] { return s.subscription->ready(); }));
    ASSERT_TRUE(s.subscription->connection().connected());
    {
        std::optional<DirectorySubscription> moved_out(std::move(*s.subscription));
        // Destroys the moved-from object while the connection is live. If it still took itself for
        // the owner, it would send an unsubscribe here. The same is tested again when moved_out,
        // emptied by the next line, goes at the end of the block.
        s.subscription.reset();  // the moved-from one ends here
        s.subscription.emplace(std::move(*moved_out));
    }
    Listing changed = valid_listing(1);
    changed.players = 7;
    s.coordinator.upsert(changed);
    // The snapshot was the first result and this change is the second, which shows that the stream
    // survived two moves.
    ASSERT_TRUE(s.poll_until([&] { return s.results.size() == 2; }));
    ASSERT_FALSE(s.error) << s.error->text();
    EXPECT_EQ(s.directory.at(changed.key).players, 7);
    // The coordinator has been stepped since the moves and has read later traffic, so an
    // unsubscribe from either emptied object would have been counted by now.
    EXPECT_EQ(s.coordinator.count_of(18), 0u);

    s.subscription.reset();
    // Waits for at least one and then checks for exactly one, so that a second message read in the
    // same step is noticed.
    ASSERT_TRUE(test::run_until(s.coordinator, s.clock, [&] { return s.coordinator.count_of(18) >= 1; }));
    EXPECT_EQ(s.coordinator.count_of(18), 1u);
}

TEST(DirectorySubscriptionLoopback, FramesApplyInSequenceAndSilenceEndsIt) {
    Subscribed s;
    // Without a snapshot the coordinator sends only the opening reset, as frame 1. It is
    // acknowledged, but with the map already empty there is no change to report.
    s.coordinator.snapshot_on_subscribe = false;
    s.start();
    ASSERT_TRUE(s.poll_until([&] { return s.acked().size() == 1; }));
    EXPECT_TRUE(s.results.empty());
    EXPECT_EQ(s.acked(), (std::vector<std::uint64_t>{1}));

    const DirectoryFrame three{false, true, {valid_listing(1), valid_listing(2)}, {}};
    s.coordinator.send_frame(2, three);
    ASSERT_TRUE(s.poll_until([&] { return s.acked().size() == 2; }));
    EXPECT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.directory.size(), 2u);
    const os::MonotonicTime frame_two = s.clock.now_monotonic();

    s.coordinator.send_frame(2, three);                          // a repeat
    s.coordinator.send_frame(4, {false, false, {}, {key_hex(1)}});  // a gap
    // Both frames are answered, but with the last sequence applied, not with their own: the repeat
    // of 2 and the early 4 each bring another 2. The removal inside frame 4 is not carried out, so
    // both listings stay.
    ASSERT_TRUE(s.poll_until([&] { return s.acked().size() == 4; }));
    EXPECT_EQ(s.acked(), (std::vector<std::uint64_t>{1, 2, 2, 2}));
    EXPECT_EQ(s.directory.size(), 2u);

    // Stops 1 ns short of 15 s after frame 2. The polling loops do not move the clock, so the
    // subtracted time is zero here; it keeps the sum right should a loop start to advance it.
    s.clock.advance(15s - (s.clock.now_monotonic() - frame_two) - 1ns);
    // The condition is never true, so this polls for the full two seconds of real time and returns
    // false unless an error comes. The same call after the last nanosecond returns true because of
    // the timeout alone.
    ASSERT_FALSE(s.poll_until([&] { return false; }) && s.error);
    EXPECT_FALSE(s.error);
    s.clock.advance(1ns);
    ASSERT_TRUE(s.poll_until([&] { return false; }));
    EXPECT_EQ(*s.error, core::Error(core::ErrorKind::TimedOut, "directory subscription timed out"));
}

// Until the first frame comes, `subscribe` is sent again every 300 ms.
TEST(DirectorySubscriptionLoopback, SubscribeIsRepeatedEveryThreeHundredMillisecondsUntilAFrameComes) {
    Subscribed s;
    s.coordinator.ignore_subscriptions = true;
    s.start();
    ASSERT_TRUE(s.poll_until([&] { return s.coordinator.count_of(17) == 1; }));
    // A condition that is true at once makes each call a single coordinator step and a single
    // poll. Twenty of them give a stray message time to arrive while the manual clock stands
    // still.
    for (int i = 0; i < 20; ++i) s.poll_until([] { return true; });
    EXPECT_EQ(s.coordinator.count_of(17), 1u);
    s.clock.advance(299ms);
    for (int i = 0; i < 20; ++i) s.poll_until([] { return true; });
    EXPECT_EQ(s.coordinator.count_of(17), 1u);
    // 299 ms are not enough and the 300th brings the repeat, so the interval includes its end.
    s.clock.advance(1ms);
    ASSERT_TRUE(s.poll_until([&] { return s.coordinator.count_of(17) == 2; }));
    s.clock.advance(300ms);
    ASSERT_TRUE(s.poll_until([&] { return s.coordinator.count_of(17) == 3; }));
    EXPECT_FALSE(s.error);

    // Once the stream has begun, no more.
    s.coordinator.ignore_subscriptions = false;
    // The earlier requests were ignored and are not answered afterwards, so the clock has to reach
    // the next repeat before the coordinator sees one it will serve.
    s.clock.advance(300ms);
    ASSERT_TRUE(s.poll_until([&] { return s.subscription->sequence() >= 1; }));
    // The count is taken from the record, not assumed. The 900 ms that follow would hold three
    // more repeats if the first frame had not stopped them.
    const std::size_t sent = s.coordinator.count_of(17);
    s.clock.advance(900ms);
    for (int i = 0; i < 20; ++i) s.poll_until([] { return true; });
    EXPECT_EQ(s.coordinator.count_of(17), sent);
}

TEST(DirectorySubscriptionLoopback, Refusals) {
    {
        Subscribed s;
        s.coordinator.reject_subscriptions = true;
        s.start();
        // With a condition that is never true, only an error can make this call return true, so
        // the assertion itself shows that the subscription was ended.
        ASSERT_TRUE(s.poll_until([] { return false; }));
        EXPECT_EQ(*s.error, core::other_error("coordinator subscription budget is busy"));
    }
    {
        Subscribed s;
        // The first frame then comes without the reset flag. Its changes would refer to a state
        // the client never received, so the stream is refused instead of being built on an empty
        // map.
        s.coordinator.reset_first = false;
        s.coordinator.snapshot_on_subscribe = false;
        s.start();
        ASSERT_TRUE(s.poll_until([] { return false; }));
        EXPECT_EQ(*s.error, core::invalid_data("directory subscription did not start with a snapshot"));
    }
}

TEST(DirectorySubscriptionLoopback, PrivateCoordinatorMayListPrivateEndpoints) {
    Subscribed s;
    s.coordinator.listings[key_hex(1)] = valid_listing(1, "10.0.0.5:27777");
    s.start();
    ASSERT_TRUE(s.poll_until([&] { return s.subscription->ready(); }));
    ASSERT_FALSE(s.error) << s.error->text();
    EXPECT_EQ(s.directory.size(), 1u);
}

TEST(DirectorySubscription, StartChecksTheKey) {
    // The length is right, 64 characters, but z is not a hex digit, so the content is what gets
    // refused. The error comes from start itself, before any polling.
    auto bad = DirectorySubscription::start({"127.0.0.1", std::string(64, 'z')}, 1);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), core::invalid_data("coordinator requires a valid Ed25519 public key"));
}

}  // namespace
}  // namespace tovek::coordinator
