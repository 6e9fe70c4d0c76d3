#include <gtest/gtest.h>

#include "net/session/disposal_queue.hpp"
#include "net/session/route_hints.hpp"
#include "session_fixture.hpp"

using namespace tovek;
using namespace tovek::net;
using namespace std::chrono_literals;

namespace {

// A clock that moves by `step` at every reading: each measured step of a
// job then costs exactly `step` (two readings apart).
class SteppingClock final : public os::Clock {
public:
    os::MonotonicTime now_monotonic() const override {
        now += step;
        return now;
    }
    os::WallTime now_wall() const override { return {}; }
    std::chrono::nanoseconds step{0};
    mutable os::MonotonicTime now{};
};

class CountedJob final : public ReleaseJob {
public:
    CountedJob(int steps, int* done) : left_(steps), done_(done) {}
    bool step() override {
        ++*done_;
        return --left_ <= 0;
    }

private:
    int left_;
    int* done_;
};

world::LoadingLedger& roomy_ledger() {
    static world::LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        return os::MemoryStatus{1ull << 34, 1ull << 34, 1ull << 34};
    });
    return ledger;
}

}  // namespace

TEST(Disposal, WorkspaceGrowsToTwoMoreThanItsJobs) {
    DisposalQueue q;
    int done = 0;
    ASSERT_TRUE(q.admit_workspace(1 << 20, roomy_ledger()).ok());
    EXPECT_EQ(q.capacity(), 2u);
    q.append(std::make_unique<CountedJob>(1, &done));
    q.append(std::make_unique<CountedJob>(1, &done));
    ASSERT_TRUE(q.admit_workspace(1 << 20, roomy_ledger()).ok());
    EXPECT_EQ(q.capacity(), 4u);
    q.append(std::make_unique<CountedJob>(1, &done));
    ASSERT_TRUE(q.admit_workspace(1 << 20, roomy_ledger()).ok());  // capacity 4, 3 jobs
    EXPECT_EQ(q.capacity(), 5u);
    ASSERT_TRUE(q.admit_workspace(1 << 20, roomy_ledger()).ok());  // capacity 5, 3 jobs
    EXPECT_EQ(q.capacity(), 5u);
    EXPECT_EQ(q.job_count(), 3u);

    // An owner allowance below the ring's size refuses with the ledger's text.
    const auto refused = q.admit_workspace(8, roomy_ledger());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "loading exceeds owner allowance");
}

TEST(Disposal, CreditBanksUntilItCoversTheEstimate) {
    DisposalQueue q;
    ASSERT_TRUE(q.admit_workspace(1 << 20, roomy_ledger()).ok());
    int done = 0;
    q.append(std::make_unique<CountedJob>(100, &done));
    SteppingClock clock;

    // A budget of 0 runs nothing and banks nothing.
    q.run_for(0ns, clock);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(q.credit(), 0ns);

    // The first step always runs; its cost becomes the estimate unchanged.
    clock.step = 400us;
    q.run_for(1ms, clock);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(q.estimate().present);
    EXPECT_DOUBLE_EQ(q.estimate().last, 400e-6);

    // Each frame offers 300 µs: 100 µs go by before the first check, the
    // remaining 200 µs are below the 400 µs estimate and are banked; the
    // second frame's 200 µs bring the credit to 400 µs and one step runs.
    clock.step = 100us;
    q.run_for(300us, clock);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(q.credit(), 200us);
    clock.step = 100us;
    q.run_for(300us, clock);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(q.credit(), 0ns);
    // That step cost 100 µs: the estimate falls by an eighth of the error
    // and the deviation takes a quarter of it.
    EXPECT_NEAR(q.estimate().last, 400e-6 - 300e-6 / 8, 1e-12);
    EXPECT_NEAR(q.estimate().deviation, 300e-6 / 4, 1e-12);
}

TEST(Disposal, EstimateRisesByHalfTheError) {
    StepCostEstimate e;
    e.update(1.0);
    e.update(3.0);
    EXPECT_DOUBLE_EQ(e.last, 2.0);
    EXPECT_DOUBLE_EQ(e.deviation, 0.5);
    EXPECT_EQ(e.margin(), 2500ms);
}

TEST(Disposal, QueueMovesToTheNextSession) {
    tovek::test::SessionWorld w;
    auto old_session = w.offline();
    ASSERT_TRUE(old_session.record().disposal.admit_workspace(1 << 20, roomy_ledger()).ok());
    int done = 0;
    old_session.record().disposal.append(std::make_unique<CountedJob>(2, &done));
    old_session.disconnect_with_message("joining another session");
    auto next = w.offline();
    next.inherit_disposal_queue(old_session);
    EXPECT_EQ(next.record().disposal.job_count(), 1u);
    EXPECT_EQ(old_session.record().disposal.job_count(), 0u);
    // The manual clock does not move, so the budget is never spent and the
    // job runs to its end.
    next.run_world_disposal(10ms);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(next.record().disposal.job_count(), 0u);
}

TEST(RouteHints, CollectorRequestsAndBudget) {
    const auto t0 = os::MonotonicTime{std::chrono::seconds(5)};
    const protocol::RouteHint v4 = protocol::route::Ipv4{{192, 0, 2, 7}, 27777};
    RouteHintCollector c;
    c.open(9, t0);
    auto first = c.next_request(t0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->first, 0);
    EXPECT_EQ(first->mask, 1u);
    EXPECT_FALSE(c.next_request(t0 + 499ms).has_value());
    EXPECT_TRUE(c.next_request(t0 + 500ms).has_value());

    c.accept_part(8, 0, 3, v4);  // another nonce
    c.accept_part(9, 2, 3, v4);
    const auto next = c.next_request(t0 + 1ms);  // a part arrived: due at once
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->first, 0);
    EXPECT_EQ(next->mask, 3u);
    EXPECT_EQ(c.cost(), 7u);

    c.accept_part(9, 2, 3, protocol::route::Ipv4{{192, 0, 2, 8}, 1});  // duplicate: ignored, not counted
    EXPECT_EQ(c.cost(), 7u);
    c.accept_part(9, 0, 3, v4);
    c.accept_part(9, 1, 3, protocol::route::Ipv6{{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 9});
    EXPECT_FALSE(c.is_open());
    ASSERT_EQ(c.hints().size(), 3u);
    EXPECT_EQ(c.cost(), 7u + 7u + 19u);

    // A new collection that fails keeps the previous hints.
    c.open(10, t0);
    c.accept_part(10, 0, 586, v4);
    EXPECT_FALSE(c.is_open());
    EXPECT_EQ(c.hints().size(), 3u);
    c.open(11, t0);
    c.accept_part(11, 0, 2, v4);
    c.accept_part(11, 1, 3, v4);  // another total
    EXPECT_FALSE(c.is_open());
    EXPECT_EQ(c.hints().size(), 3u);
    c.open(12, t0);
    c.accept_part(12, 0, 1, protocol::route::Directory{"http://x.example/", {1}});
    EXPECT_FALSE(c.is_open());
    // The largest total is taken; a part whose index is not below its
    // total is ignored.
    c.open(17, t0);
    c.accept_part(17, 585, 585, v4);
    c.accept_part(17, 0, 585, v4);
    EXPECT_TRUE(c.is_open());
    EXPECT_EQ(c.cost(), 7u);

    // A reply the codec refused: one of another collection is ignored; one
    // of this collection, or one too short to name any, is a bad part.
    c.open(14, t0);
    c.accept_part(14, 0, 2, v4);
    c.refuse_part(15);
    EXPECT_TRUE(c.is_open());
    c.refuse_part(14);
    EXPECT_FALSE(c.is_open());
    c.open(16, t0);
    c.refuse_part(std::nullopt);
    EXPECT_FALSE(c.is_open());
    EXPECT_EQ(c.hints().size(), 3u);

    c.open(13, t0);
    c.accept_part(13, 0, 0, std::nullopt);
    EXPECT_TRUE(c.hints().empty());
}

TEST(RouteHints, CostLimitIsInclusive) {
    // Directories of URL length L count L + 35: eight of 477 bytes make 4096.
    for (const std::size_t last_url : {std::size_t{477}, std::size_t{478}}) {
        RouteHintCollector c;
        c.open(1, {});
        for (std::uint16_t i = 0; i < 8; ++i) {
            const std::size_t n = i == 7 ? last_url : 477;
            std::string url = "https://" + std::string(n - 8, 'a');
            c.accept_part(1, i, 8, protocol::route::Directory{url, {1}});
        }
        EXPECT_EQ(c.hints().size(), last_url == 477 ? 8u : 0u) << last_url;
    }
}
