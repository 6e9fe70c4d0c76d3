// Ordering of terrain changes: scenario table and a randomised comparison
// with the page chains a server would produce.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "protocol/terrain_order.hpp"

namespace tovek::protocol {
namespace {

using namespace terrain_verdict;

// Drives a TerrainOrder through fixed scenarios and then through random deliveries. `install` sets
// the snapshot revision and the area, `order_terrain_change` judges an arriving change, and the
// caller must `commit` it when the verdict is Apply. A commit can release changes waiting on the
// same page, so the caller goes on asking `next_ready` and committing until nothing is left. Two
// orders are tracked at once: sequences over the whole delivery, and revisions that link the
// changes of one page into a chain.
const CellBox WORLD{{0, 0, 0}, {256, 64, 256}};

// The arguments run in the order of the chain, previous before revision, but the aggregate takes
// revision first. The block is fixed, so two calls with equal numbers give equal changes.
Change change(std::uint64_t sequence, std::uint64_t previous, std::uint64_t revision,
              std::array<std::uint64_t, 3> target = {0, 0, 0}) {
    return Change{sequence, revision, previous, target, Block{0x03000000, 1}, false};
}

bool applies(const TerrainVerdict& v) { return std::holds_alternative<Apply>(v); }
bool ignores(const TerrainVerdict& v) { return std::holds_alternative<Ignore>(v); }
// Gives an empty text for Apply and Ignore, so an empty result can be read as "not refused".
std::string_view refusal(const TerrainVerdict& v) {
    const auto* r = std::get_if<Refuse>(&v);
    return r ? r->text : std::string_view{};
}

TEST(TerrainOrder, AppliesOnAnUntouchedPageAndCommits) {
    TerrainOrder order;
    order.install(10, WORLD);
    const Change c = change(1, 10, 11);
    ASSERT_TRUE(applies(order.order_terrain_change(c, 256)));
    // The verdict alone changes neither the delivered counters nor the page revision; the commit
    // does.
    order.commit(c);
    EXPECT_EQ(order.delivered_sequence(), 1u);
    EXPECT_EQ(order.delivered_revision(), 11u);
    EXPECT_EQ(order.page_revision(page_of(c.target)), 11u);
    // Building on a revision older than the snapshot builds on the snapshot.
    EXPECT_TRUE(applies(order.order_terrain_change(change(2, 4, 12, {16, 0, 0}), 256)));
}

TEST(TerrainOrder, GapsInDeliveryDrainInOrder) {
    TerrainOrder order;
    order.install(10, WORLD);
    // Pages are 16 cells wide in x, so the three changes fall on separate pages and none waits for
    // another.
    const Change c3 = change(3, 10, 13, {32, 0, 0}), c1 = change(1, 10, 11, {0, 0, 0}), c2 = change(2, 10, 12, {16, 0, 0});
    ASSERT_TRUE(applies(order.order_terrain_change(c3, 256)));
    order.commit(c3);
    // The change was applied, but the counter covers only an unbroken run from 1, and sequences 1
    // and 2 are still missing.
    EXPECT_EQ(order.delivered_sequence(), 0u);
    ASSERT_TRUE(applies(order.order_terrain_change(c1, 256)));
    order.commit(c1);
    EXPECT_EQ(order.delivered_sequence(), 1u);
    ASSERT_TRUE(applies(order.order_terrain_change(c2, 256)));
    order.commit(c2);
    // Closing the gap at 2 also counts sequence 3, which was applied earlier.
    EXPECT_EQ(order.delivered_sequence(), 3u);
    EXPECT_EQ(order.delivered_revision(), 13u);
    EXPECT_EQ(order.queued_bytes(), 0u);
    // Duplicates of delivered changes leave no trace.
    EXPECT_TRUE(ignores(order.order_terrain_change(c2, 256)));
}

TEST(TerrainOrder, AChangeWaitsForTheOneItBuildsOn) {
    TerrainOrder order;
    order.install(10, WORLD);
    const Change a = change(1, 10, 11), b = change(2, 11, 12);
    // Ignore does not mean discarded: `b` builds on revision 11, the page is at 10, and the change
    // is stored until then.
    EXPECT_TRUE(ignores(order.order_terrain_change(b, 256)));
    EXPECT_FALSE(order.next_ready(page_of(b.target)).has_value());
    EXPECT_TRUE(ignores(order.order_terrain_change(b, 256)));  // identical queued copy
    Change other = b;
    // The same sequence with a different block contradicts the stored copy. Unlike an identical
    // duplicate, it is refused.
    other.block = Block{};
    EXPECT_EQ(refusal(order.order_terrain_change(other, 256)), "conflicting terrain change");
    ASSERT_TRUE(applies(order.order_terrain_change(a, 256)));
    order.commit(a);
    // Committing `a` brings the page to revision 11, the base that `b` names, and so makes `b`
    // ready.
    const auto ready = order.next_ready(page_of(a.target));
    ASSERT_TRUE(ready.has_value());
    EXPECT_EQ(*ready, b);
    order.commit(b);
    EXPECT_EQ(order.delivered_sequence(), 2u);
    EXPECT_EQ(order.queued_bytes(), 0u);
    EXPECT_FALSE(order.next_ready(page_of(a.target)).has_value());
}

TEST(TerrainOrder, HeldChangesAreBoundedInBytes) {
    // The default bound holds a window of a thousand held changes and stops
    // a hostile window of a million long before it is full.
    constexpr std::uint64_t held = DEFAULT_TERRAIN_QUEUE_BYTES / QUEUED_TERRAIN_CHANGE_BYTES;
    // The window must be larger than the number held, or sequences would fall outside it before
    // the byte bound is reached.
    static_assert(held > 4096 && held < 1'048'576);
    constexpr std::uint64_t window = 1'048'576;
    TerrainOrder order;
    order.install(10, WORLD);
    // Revision 10 + sequence throughout. One change applied ahead of the gap
    // at sequence 1 and a chain of changes on page 0 waiting for it fill the
    // bound; one more held change ends the session.
    const Change ahead = change(2, 10, 12, {32, 0, 0});
    ASSERT_TRUE(applies(order.order_terrain_change(ahead, window)));
    order.commit(ahead);
    ASSERT_TRUE(ignores(order.order_terrain_change(change(3, 11, 13), window)));
    for (std::uint64_t s = 4; s <= held + 1; ++s) {
        // The previous revision 9 + s is that of sequence s - 1, so the chain has no break except
        // the missing sequence 1.
        ASSERT_TRUE(ignores(order.order_terrain_change(change(s, 9 + s, 10 + s), window))) << s;
    }
    // Sequence 2 plus sequences 3 to held + 1 make exactly `held` changes.
    EXPECT_EQ(order.queued_bytes(), held * QUEUED_TERRAIN_CHANGE_BYTES);
    EXPECT_EQ(refusal(order.order_terrain_change(change(held + 2, 11 + held, 12 + held), window)),
              TERRAIN_QUEUE_FULL_TEXT);
    // The change that closes the gap is never refused, and draining frees room.
    const Change first = change(1, 10, 11);
    ASSERT_TRUE(applies(order.order_terrain_change(first, window)));
    order.commit(first);
    // Reaches 2 at once because sequence 2 was applied before the gap closed. The rest still have
    // to be committed one by one.
    EXPECT_EQ(order.delivered_sequence(), 2u);
    // Asks again after each commit, since a change becomes ready only when the page has reached
    // the revision before it.
    for (auto next = order.next_ready(page_of({0, 0, 0})); next; next = order.next_ready(page_of(next->target))) {
        order.commit(*next);
    }
    EXPECT_EQ(order.delivered_sequence(), held + 1);
    EXPECT_EQ(order.queued_bytes(), 0u);
    EXPECT_TRUE(applies(order.order_terrain_change(change(held + 2, 11 + held, 12 + held), window)));
}

TEST(TerrainOrder, RefusalTable) {
    struct Case {
        const char* name;
        std::vector<Change> before;  // ordered (and committed when applied) first
        Change change;
        std::string_view expected;
    };
    // Sequence and revision must rise together over the whole delivery: with sequence 3 queued at
    // revision 13, sequence 2 may not carry 13 or 14, even on another page. Within a page, a
    // change must build on the current revision: after 10 to 12, one that builds on 11 is refused
    // although its own revision 13 is higher. Two changes cannot share a base either. In the first
    // row, y 64 fails because the upper corner of the area is exclusive.
    const Case cases[] = {
        {"outside interest", {}, change(1, 10, 11, {0, 64, 0}), "terrain change outside installed interest"},
        {"sequence 0", {}, change(0, 10, 11), "invalid terrain change"},
        {"previous = revision", {}, change(1, 11, 11), "invalid terrain change"},
        {"revision not above delivered", {change(1, 10, 11, {16, 0, 0})}, change(2, 10, 11),
         "conflicting terrain delivery order"},
        {"revision above a later queued one", {change(3, 12, 13)}, change(2, 10, 14, {16, 0, 0}),
         "conflicting terrain delivery order"},
        {"revision equal to a later queued one", {change(3, 12, 13)}, change(2, 10, 13, {16, 0, 0}),
         "conflicting terrain delivery order"},
        {"revision equal to an earlier queued one", {change(3, 12, 20)}, change(4, 10, 20, {16, 0, 0}),
         "conflicting terrain delivery order"},
        {"revision not above the page", {change(1, 10, 12)}, change(2, 11, 13), "conflicting terrain change order"},
        {"second change on the same queued base", {change(2, 11, 12)}, change(3, 11, 13),
         "conflicting terrain change order"},
    };
    for (const auto& c : cases) {
        TerrainOrder order;
        order.install(10, WORLD);
        for (const auto& b : c.before) {
            // Changes that are only queued are left uncommitted, which gives the rows their later
            // queued neighbours.
            if (applies(order.order_terrain_change(b, 256))) order.commit(b);
        }
        // Taken after the preparation, so the comparison below shows the effect of the refused
        // change alone.
        const auto delivered = order.delivered_sequence();
        const auto queued = order.queued_bytes();
        EXPECT_EQ(refusal(order.order_terrain_change(c.change, 256)), c.expected) << c.name;
        // A refused change is not stored.
        EXPECT_EQ(order.delivered_sequence(), delivered) << c.name;
        EXPECT_EQ(order.queued_bytes(), queued) << c.name;
    }
}

TEST(TerrainOrder, WindowAndInterestEdges) {
    TerrainOrder order;
    order.install(10, CellBox{{0, 0, 0}, {20, 64, 256}});
    // Leaves sequence 5 as the last delivered one, so a window of 256 reaches up to 5 + 256 = 261.
    for (std::uint64_t s = 1; s <= 5; ++s) {
        const Change c = change(s, 9 + s, 10 + s);
        ASSERT_TRUE(applies(order.order_terrain_change(c, 256)));
        order.commit(c);
    }
    // Both calls return Ignore, so the verdict cannot tell a dropped change from a stored one; the
    // queued bytes below do. The base of 100 keeps the second one waiting.
    EXPECT_TRUE(ignores(order.order_terrain_change(change(262, 100, 101, {0, 32, 0}), 256)));
    EXPECT_TRUE(ignores(order.order_terrain_change(change(261, 100, 101, {0, 32, 0}), 256)));
    EXPECT_EQ(order.queued_bytes(), QUEUED_TERRAIN_CHANGE_BYTES);  // 261 queued, 262 ignored
    // Only the page origin is tested: x 25 lies in the page starting at 16.
    EXPECT_TRUE(applies(order.order_terrain_change(change(6, 10, 16, {25, 0, 0}), 256)));
    // The four values fit 256 for every started group of 16, with one group as the minimum: 17
    // needs two groups, and 65535 / 16 rounds up to 4096.
    EXPECT_EQ(reorder_window(0), 256u);
    EXPECT_EQ(reorder_window(16), 256u);
    EXPECT_EQ(reorder_window(17), 512u);
    EXPECT_EQ(reorder_window(65535), 256u * 4096);
}

// A server's changes over a few pages, delivered shuffled and duplicated,
// end with every page at its last revision and every sequence delivered.
TEST(TerrainOrder, ShuffledDeliveryReachesTheServerState) {
    // A fixed seed gives the same generator output on each run, so a failing round can be repeated
    // with the same library.
    std::mt19937_64 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<Change> sent;
        std::map<PageKey, std::uint64_t> page_rev;
        std::uint64_t revision = 100;
        // At most 60 changes, well inside the window of 256, so no arrival can be dropped for
        // being too far ahead.
        const std::uint64_t n = 1 + rng() % 60;
        for (std::uint64_t s = 1; s <= n; ++s) {
            const std::array<std::uint64_t, 3> cell{16 * (rng() % 3), 32 * (rng() % 2), 16 * (rng() % 2)};
            const PageKey page = page_of(cell);
            // The first change on a page builds on 100 or 99, the snapshot or just before it, and
            // both must be accepted. Later ones build on the page's last revision.
            const std::uint64_t previous = page_rev.contains(page) ? page_rev[page] : 100 - rng() % 2;
            // Revisions rise by 1 to 3, so the code under test cannot rely on them being
            // consecutive.
            revision += 1 + rng() % 3;
            sent.push_back(change(s, previous, revision, cell));
            page_rev[page] = revision;
        }
        std::vector<Change> arrivals = sent;
        // Adds up to 9 copies, which after the shuffle may arrive before or after the change they
        // repeat was applied.
        for (std::uint64_t d = rng() % 10; d > 0; --d) arrivals.push_back(sent[rng() % sent.size()]);
        std::shuffle(arrivals.begin(), arrivals.end(), rng);

        TerrainOrder order;
        order.install(100, WORLD);
        for (const auto& c : arrivals) {
            auto v = order.order_terrain_change(c, 256);
            ASSERT_TRUE(refusal(v).empty()) << refusal(v);
            std::optional<Change> next;
            if (const auto* a = std::get_if<Apply>(&v)) next = a->change;
            // Follows the page's chain to its end. Stopping after the first commit would strand
            // waiting changes, as no later arrival need touch that page again.
            while (next) {
                order.commit(*next);
                next = order.next_ready(page_of(next->target));
            }
        }
        EXPECT_EQ(order.delivered_sequence(), n);
        EXPECT_EQ(order.queued_bytes(), 0u);
        // Compares page by page, because a correct delivered sequence alone would not show that a
        // chain ended at the right revision.
        for (const auto& [page, rev] : page_rev) EXPECT_EQ(order.page_revision(page), rev);
    }
}

}  // namespace
}  // namespace tovek::protocol
