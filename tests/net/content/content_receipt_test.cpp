/*
 * Follows a content receipt through its life: created for a hash and length, filled by 1024-byte
 * chunks or by whole bytes at once, checked by finish, then consumed by take. Creation charges a
 * loading ledger for the content and one flag byte per chunk, and the ledger tests read back when
 * that charge is released. The fixture's ledger is roomy; tests about limits point services_ at a
 * smaller one before creating a receipt.
 */
#include "net/content/content_receipt.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "assets/cache_worker.hpp"
#include "net/content/content_support.hpp"
#include "platform/os/temp_folder.hpp"

#include <thread>

namespace tovek::net {
namespace {

using namespace std::chrono_literals;
using testing::object_bytes;

class ContentReceiptTest : public ::testing::Test {
protected:
    ContentReceiptTest() : ledger_(testing::memory_of(1ull << 40)) { services_.ledger = &ledger_; }

    core::Result<ContentReceipt> receipt_for(const std::vector<std::uint8_t>& bytes) {
        return ContentReceipt::create(crypto::sha256(bytes), bytes.size(), nullptr, t0_, services_);
    }
    static void feed(ContentReceipt& r, const std::vector<std::uint8_t>& bytes, std::uint32_t chunk,
                     os::MonotonicTime now) {
        // Widened to size_t before multiplying, so the product is not formed in 32 bits. The last
        // chunk is cut to what remains: of 2,348 bytes, chunk 2 covers 2,048 to 2,348, or 300. The
        // chunk must start inside bytes, or to - from would wrap.
        const std::size_t from = std::size_t{chunk} * 1024;
        const std::size_t to = std::min(bytes.size(), from + 1024);
        ASSERT_TRUE(r.accept_chunk(r.hash(), chunk, std::span(bytes).subspan(from, to - from), now));
    }

    world::LoadingLedger ledger_;
    ContentServices services_;
    const os::MonotonicTime t0_ = os::MonotonicTime{} + 100s;
};

TEST_F(ContentReceiptTest, ChunkCountsAndTheShareBudget) {
    struct Case {
        std::uint64_t length;
        std::uint64_t chunks;
    };
    // Lengths round up to whole chunks, and the largest accepted one is 192 MiB: 196,608 × 1,024 =
    // 201,326,592.
    for (const Case c : {Case{1, 1}, Case{1024, 1}, Case{1025, 2}, Case{201'326'592, 196'608}}) {
        auto r = ContentReceipt::create({}, c.length, nullptr, t0_, services_);
        ASSERT_TRUE(r.ok()) << c.length;
        EXPECT_EQ(r->chunk_count(), c.chunks);
        EXPECT_EQ(r->received_count(), 0u);
        EXPECT_FALSE(r->from_cache());
    }
    // An empty object gets the same refusal as one a single byte over the limit.
    for (const std::uint64_t length : {std::uint64_t{0}, std::uint64_t{201'326'593}}) {
        auto r = ContentReceipt::create({}, length, nullptr, t0_, services_);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), "content object exceeds shared download budget");
    }
}

TEST_F(ContentReceiptTest, ChunksInAnyOrderAssembleTheObject) {
    const auto bytes = object_bytes(2 * 1024 + 300);
    auto r = receipt_for(bytes);
    ASSERT_TRUE(r.ok());
    // Each pair is a chunk and the first gap once it has arrived: 2 leaves 0 missing, 0 moves the
    // gap to 1, and 1 jumps it past 2 to 3, the chunk count.
    const std::pair<std::uint32_t, std::uint64_t> arrivals[] = {{2, 0}, {0, 1}, {1, 3}};
    os::MonotonicTime now = t0_;
    for (const auto& [chunk, first_missing] : arrivals) {
        now += 1s;
        feed(*r, bytes, chunk, now);
        EXPECT_EQ(r->first_missing(), first_missing) << chunk;
        EXPECT_EQ(r->last_progress(), now);
    }
    // A duplicate is taken but changes nothing.
    feed(*r, bytes, 0, now + 5s);
    EXPECT_EQ(r->received_count(), 3u);
    EXPECT_EQ(r->last_progress(), now);
    ASSERT_EQ(r->finish(0ns).value(), true);
    auto out = std::move(*r).take();
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(**out, bytes);
}

TEST_F(ContentReceiptTest, MalformedAndForeignChunksAreRefused) {
    const auto bytes = object_bytes(1025);
    auto r = receipt_for(bytes);
    ASSERT_TRUE(r.ok());
    auto other = r->hash();
    other[0] ^= 1;
    // Of 1,025 bytes, chunk 0 has to be 1,024 long and chunk 1 exactly 1; there is no chunk 2.
    const std::vector<std::uint8_t> k1023(1023), k1024(1024), k1025(1025), one(1), two(2);
    EXPECT_FALSE(r->accept_chunk(other, 0, k1024, t0_));
    EXPECT_FALSE(r->accept_chunk(r->hash(), 0, k1023, t0_));
    EXPECT_FALSE(r->accept_chunk(r->hash(), 0, k1025, t0_));
    EXPECT_FALSE(r->accept_chunk(r->hash(), 1, two, t0_));
    EXPECT_FALSE(r->accept_chunk(r->hash(), 2, one, t0_));
    EXPECT_EQ(r->received_count(), 0u);
    EXPECT_TRUE(r->accept_chunk(r->hash(), 1, one, t0_));
}

TEST_F(ContentReceiptTest, FinishAndTakeReportEachIncompleteState) {
    const auto bytes = object_bytes(3000);
    auto r = receipt_for(bytes);
    ASSERT_TRUE(r.ok());
    feed(*r, bytes, 0, t0_);
    EXPECT_EQ(r->finish(1s).error().message(), "incomplete download");
    // take refuses bytes that finish has not passed.
    EXPECT_EQ(std::move(*r).take().error().message(), "unverified download");

    // Bytes filled in whole with the wrong length.
    auto short_fill = receipt_for(bytes);
    // fill accepts 2,999 bytes for a 3,000-byte object; the wrong length is reported at finish.
    ASSERT_TRUE(short_fill->fill(std::make_shared<const std::vector<std::uint8_t>>(object_bytes(2999))).ok());
    EXPECT_EQ(short_fill->finish(1s).error().message(), "download length mismatch");

    // Whole bytes that hash differently.
    auto wrong = receipt_for(bytes);
    ASSERT_TRUE(wrong->fill(std::make_shared<const std::vector<std::uint8_t>>(object_bytes(3000, 9))).ok());
    EXPECT_EQ(wrong->finish(1s).error().message(), "SHA-256 mismatch");
    // The failed check is remembered: take repeats its message instead of calling the download
    // unverified.
    EXPECT_EQ(std::move(*wrong).take().error().message(), "SHA-256 mismatch");
}

TEST_F(ContentReceiptTest, TheLedgerChargeTravelsWithTheBytes) {
    const auto bytes = object_bytes(10'000);  // 10 chunks
    {
        auto r = receipt_for(bytes);
        ASSERT_TRUE(r.ok());
        // The content's own size, plus one flag byte for each of the 10 chunks.
        EXPECT_EQ(ledger_.state().reserved, 10'000u + 10u);
        for (std::uint32_t i = 0; i < 10; ++i) feed(*r, bytes, i, t0_);
        ASSERT_EQ(r->finish(1s).value(), true);
        auto shared = std::move(*r).take();
        ASSERT_TRUE(shared.ok());
        // The receipt is gone; its charge stays while the bytes are held.
        EXPECT_EQ(ledger_.state().reserved, 10'010u);
        // A second owner: emptying shared must not release the charge, which drops to zero when
        // last_holder leaves the block.
        assets::SharedBytes last_holder = *shared;
        shared = assets::SharedBytes{};
        EXPECT_EQ(ledger_.state().reserved, 10'010u);
    }
    EXPECT_EQ(ledger_.state().reserved, 0u);

    // A ledger without room for the object refuses the receipt.
    world::LoadingLedger small(testing::memory_of(2 * 10'000));  // capacity 10,000
    services_.ledger = &small;
    // 10,000 bytes plus 10 flags is ten over the capacity. The 9,000-byte object below needs 9,009
    // and fits.
    auto refused = receipt_for(bytes);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "not enough memory for content receipt tracking");
    EXPECT_TRUE(receipt_for(object_bytes(9'000)).ok());
}

// Filling a receipt leaves its flags charged of their own. In a ledger just
// large enough for the receipt, bytes that carry their own charge free the
// receipt's: the room comes back at a refresh, which the flags' new charge
// takes first. Bytes that take the receipt's charge with them leave no room
// for the flags: the fill is refused, and the receipt keeps what it held.
TEST_F(ContentReceiptTest, FilledFlagsKeepACharge) {
    const auto bytes = object_bytes(10'000);  // 10 chunks
    world::LoadingLedger exact(testing::memory_of(2 * 10'010));  // capacity 10,010
    services_.ledger = &exact;
    {
        auto r = receipt_for(bytes);
        ASSERT_TRUE(r.ok());
        ASSERT_TRUE(r->fill(std::make_shared<const std::vector<std::uint8_t>>(bytes)).ok());
        // The plain vector brings no charge to this ledger, so the receipt's 10,000 for content is
        // given back and the flags' 10 remain.
        EXPECT_EQ(exact.state().reserved, 10u);
        EXPECT_TRUE(r->complete());
    }
    EXPECT_EQ(exact.state().reserved, 0u);

    auto r = receipt_for(bytes);
    ASSERT_TRUE(r.ok());
    // The receipt's 10,010 would stay with the bytes, and 10 more for the flags would make 10,020.
    const auto refused = r->fill(std::make_shared<const std::vector<std::uint8_t>>(bytes), FilledCharge::Receipt);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "not enough memory for content receipt tracking");
    EXPECT_EQ(exact.state().reserved, 10'010u);
    EXPECT_FALSE(r->complete());
}

TEST_F(ContentReceiptTest, AnObjectInTheCacheArrivesWholeFromTheWorker) {
    const os::testing::TempFolder folder;
    const auto bytes = object_bytes(5000);
    const assets::ObjectCache cache(folder.path());
    ASSERT_TRUE(assets::write_verified_object(cache, crypto::sha256(bytes), bytes).ok());

    // Declared after folder and cache but before r, so it is destroyed ahead of the files it reads
    // and outlives the receipt that uses it.
    assets::CacheWorkerSlot worker(assets::CacheWorkerSlot::Lifetime::Joined, [](std::string_view) {});
    services_.cache_worker = &worker;
    auto r = ContentReceipt::create(crypto::sha256(bytes), bytes.size(), &cache, t0_, services_);
    ASSERT_TRUE(r.ok());
    // Bounded so that a stuck read ends after 2,000 polls; the from_cache() check below then
    // fails.
    for (int i = 0; i < 2000 && r->cache_read_pending(); ++i) {
        assets::CachePoll poll = r->poll_cache_read();
        if (poll.state == assets::CachePollState::Ready) {
            // poll is a local that still holds the bytes, so the read can be dropped before they
            // are filled in.
            r->drop_cache_read();
            ASSERT_TRUE(r->fill(poll.bytes).ok());
            r->set_from_cache();
        } else if (poll.state == assets::CachePollState::Miss) {
            FAIL() << "cache miss";
        } else {
            std::this_thread::sleep_for(1ms);
        }
    }
    EXPECT_TRUE(r->from_cache());
    // 5,000 bytes make 5 chunks, counted as received though none came through accept_chunk.
    EXPECT_EQ(r->received_count(), 5u);
    ASSERT_EQ(r->finish(0ns).value(), true);
    EXPECT_EQ(**std::move(*r).take(), bytes);
}

}  // namespace
}  // namespace tovek::net
