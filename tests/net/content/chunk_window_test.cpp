#include "net/content/chunk_window.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tovek::net {
namespace {

using namespace std::chrono_literals;
using Request = ChunkWindow::Request;

const os::MonotonicTime t0 = os::MonotonicTime{} + 1000s;

TEST(ChunkWindow, FirstRoundTripSetsTheTimeout) {
    ChunkWindow window;
    std::vector<std::uint8_t> received(4, 0);
    EXPECT_EQ(window.retransmission_timeout(), 500ms);
    ASSERT_EQ(window.plan(0, received, t0), (Request{0, 0b1111}));
    window.acknowledge(0, t0 + 40ms);
    EXPECT_EQ(window.smoothed_rtt(), 40ms);
    EXPECT_EQ(window.rtt_variation(), 20ms);
    EXPECT_EQ(window.retransmission_timeout(), 120ms);

    // Second sample 60 ms: rttvar = (3·20 + |40 − 60|) / 4 = 20, srtt = (7·40 + 60) / 8 = 42.5.
    window.acknowledge(1, t0 + 60ms);
    EXPECT_EQ(window.rtt_variation(), 20ms);
    EXPECT_EQ(window.smoothed_rtt(), 42500us);
    // An unknown chunk changes nothing.
    window.acknowledge(9, t0 + 1s);
    EXPECT_EQ(window.smoothed_rtt(), 42500us);
}

TEST(ChunkWindow, SamplesAreClampedBetweenOneMicrosecondAndTenSeconds) {
    struct Case {
        std::chrono::nanoseconds after;
        std::chrono::nanoseconds srtt;
    };
    for (const Case c : {Case{30s, 10s}, Case{0s, 1us}, Case{-5s, 1us}}) {
        ChunkWindow window;
        std::vector<std::uint8_t> received(1, 0);
        ASSERT_TRUE(window.plan(0, received, t0));
        window.acknowledge(0, t0 + c.after);
        EXPECT_EQ(window.smoothed_rtt(), c.srtt) << c.after.count();
    }
}

TEST(ChunkWindow, RetransmissionsBackOffUpToFiveSeconds) {
    EXPECT_EQ(chunk_request_timeout(2s, 3), 5s);
    EXPECT_EQ(chunk_request_timeout(500ms, 2), 2s);
    EXPECT_EQ(chunk_request_timeout(100ms, 40), 1600ms);

    // Drive the window to RTO 2 s (a 10 s sample), then retransmit chunk 1.
    ChunkWindow window;
    std::vector<std::uint8_t> received(2, 0);
    ASSERT_EQ(window.plan(0, received, t0), (Request{0, 0b11}));
    window.acknowledge(0, t0 + 10s);
    received[0] = 1;
    ASSERT_EQ(window.retransmission_timeout(), 2s);
    os::MonotonicTime sent = t0 + 10s;
    ASSERT_EQ(window.plan(1, received, sent), (Request{1, 1}));  // first retransmission: waited 2 s long ago
    // Then 2 s × 2 = 4 s, then 2 s × 4 capped at 5 s, then 5 s again.
    for (const auto wait : {4s, 5s, 5s}) {
        EXPECT_FALSE(window.plan(1, received, sent + wait - 1ns)) << wait.count();
        ASSERT_EQ(window.plan(1, received, sent + wait), (Request{1, 1})) << wait.count();
        sent += wait;
    }
    // Retransmitted requests give no samples.
    window.acknowledge(1, sent + 1ms);
    EXPECT_EQ(window.smoothed_rtt(), 10s);
    EXPECT_EQ(window.rtt_variation(), 5s);
}

TEST(ChunkWindow, AFullWindowWaitsAndADueSlotLeadsTheNextRequest) {
    ChunkWindow window;
    std::vector<std::uint8_t> received(100, 0);
    ASSERT_EQ(window.plan(0, received, t0), (Request{0, 0xFFFFFFFF}));
    // All 32 slots are waiting and none is due.
    EXPECT_FALSE(window.plan(0, received, t0 + 499ms));

    // Chunks 1..31 arrive; chunk 0 is lost and due after 500 ms.
    for (std::uint64_t i = 1; i < 32; ++i) {
        received[i] = 1;
        window.acknowledge(i, t0 + 1ms);
    }
    // RTO is now max(1 ms + 4 × rttvar, 100 ms) = 100 ms.
    auto request = window.plan(0, received, t0 + 100ms);
    ASSERT_TRUE(request);
    // The lost chunk leads; the rest of its window has arrived.
    EXPECT_EQ(request->base, 0u);
    EXPECT_EQ(request->mask, 1u);
}

TEST(ChunkWindow, ADueSlotFarBehindCarriesNewChunksWithinItsWindow) {
    ChunkWindow window;
    std::vector<std::uint8_t> received(100, 0);
    ASSERT_EQ(window.plan(0, received, t0), (Request{0, 0xFFFFFFFF}));
    // Everything but chunks 10 and 20 arrives, so 30 slots are free.
    for (std::uint64_t i = 0; i < 32; ++i) {
        if (i == 10 || i == 20) continue;
        received[i] = 1;
        window.acknowledge(i, t0);
    }
    // Next new chunks go out before the old ones are due.
    ASSERT_EQ(window.plan(10, received, t0 + 50ms), (Request{32, 0x3FFFFFFF}));  // 32..61: 30 free slots
    // RTO = max(1 µs + 4 × 0.5 µs, 100 ms) = 100 ms: chunk 10 leads, chunk
    // 20 within its window is due too, chunks 32..41 are waiting.
    const auto request = window.plan(10, received, t0 + 100ms);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->base, 10u);
    EXPECT_EQ(request->mask, (1u << 0) | (1u << 10));
    // A freed slot goes to the next chunk never asked for.
    received[32] = 1;
    window.acknowledge(32, t0 + 101ms);
    EXPECT_EQ(window.plan(10, received, t0 + 101ms), (Request{62, 1}));
}

TEST(ChunkWindow, FirstMissingAndReceivedChunksMoveTheHighWaterMark) {
    ChunkWindow window;
    std::vector<std::uint8_t> received(10, 0);
    received[5] = received[6] = 1;
    // A first-missing index beyond the received chunks moves the mark, and
    // received chunks at the mark are skipped before the base is chosen.
    ASSERT_EQ(window.plan(5, received, t0), (Request{7, 0b111}));
    // The mark stays past what was asked for: nothing is asked twice.
    EXPECT_FALSE(window.plan(5, received, t0 + 1ms));
    // Beyond the end of the object nothing is requested.
    EXPECT_FALSE(window.plan(10, received, t0 + 1ms));
}

}  // namespace
}  // namespace tovek::net
